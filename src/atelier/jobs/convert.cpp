/*
 * Turns one JSON request into a converted document and answers with a success or error object. The
 * request's paths are all resolved first, then checked against the folder scope, and only then are
 * the format, the extensions and a clash with an existing output looked at; the first refusal
 * becomes the answer. Pandoc writes into a private work folder, and for PDF it writes an
 * intermediate document there that LibreOffice then converts. The finished file is moved into the
 * output's folder, which is opened once and held until the end, so the move and the last existence
 * check both use that same folder.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include "atelier/jobs/naming.h"
#include "atelier/jobs/office_profile.h"
#include "atelier/jobs/operations.h"
#include "atelier/jobs/work_folder.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "base/text.h"
#include "system/folder_entry.h"
#include "system/os_error.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;
using Check = std::expected<void, std::string>;

constexpr std::size_t kMaxSources = 60;
// Spelled in lower case without a dot, because an entry is compared both with the request's format
// as sent and with the output's lowered extension.
constexpr std::array<std::string_view, 5> kFormats = {"odt", "pdf", "docx", "html", "epub"};
constexpr std::array<std::string_view, 4> kSourceExtensions = {"md", "txt", "html", "markdown"};

// The paths of one conversion, each resolved before any of them is checked.
struct Documents {
    std::vector<fs::path> sources;
    fs::path output;
    std::optional<fs::path> reference;
};

bool is_one_of(std::string_view value, auto const& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

std::string lower_extension(const fs::path& path) {
    return lower_case(extension_of(path));
}

// A "sources" array takes precedence over "source", and a bad one is refused instead of falling
// back: an empty list, 61 entries or a single non-string entry each fail the whole request. A lone
// "source" becomes a list of one, so later steps handle just one shape.
std::expected<std::vector<std::string>, std::string> source_texts(const Json& request) {
    if (const Json* list = member_of_type(request, "sources", Json::value_t::array)) {
        if (list->empty() || list->size() > kMaxSources)
            return std::unexpected("no such file");
        std::vector<std::string> texts;
        for (const Json& entry : *list) {
            if (!entry.is_string())
                return std::unexpected("no such file");
            texts.push_back(entry.get<std::string>());
        }
        return texts;
    }
    if (const std::string* source = string_member(request, "source"))
        return std::vector<std::string>{*source};
    return std::unexpected("no such file");
}

// Needs every named path to resolve, the optional reference included, before any scope question is
// asked. The sources must exist already, while the output goes through the resolver for new paths.
// Source order is kept, since Pandoc joins its inputs in the order given.
std::expected<Documents, std::string> resolve_documents(const Json& request) {
    const auto texts = source_texts(request);
    if (!texts)
        return std::unexpected(texts.error());
    Documents documents;
    for (const auto& text : *texts) {
        auto source = scope::resolve_existing(text);
        if (!source)
            return std::unexpected("no such file");
        documents.sources.push_back(std::move(*source));
    }
    const std::string* output_text = string_member(request, "output");
    if (output_text == nullptr)
        return std::unexpected("no such file");
    auto output = scope::resolve_new(*output_text);
    if (!output)
        return std::unexpected("no such file");
    documents.output = std::move(*output);
    if (const std::string* reference_text = string_member(request, "reference")) {
        auto reference = scope::resolve_existing(*reference_text);
        if (!reference)
            return std::unexpected("no such file");
        documents.reference = std::move(*reference);
    }
    return documents;
}

// Asks the scope about the sources, then the output, then the reference, and stops at the first
// refusal. The list holds pointers into `documents`, so it must not outlive it.
Check check_scope(const Documents& documents, const scope::FolderCheck& folder_allowed) {
    std::vector<const fs::path*> order;
    order.reserve(documents.sources.size() + 2);
    for (const auto& source : documents.sources)
        order.push_back(&source);
    order.push_back(&documents.output);
    if (documents.reference)
        order.push_back(&*documents.reference);
    for (const fs::path* path : order)
        if (!folder_allowed(*path))
            return std::unexpected("outside the folders you opened");
    return {};
}

std::expected<std::string, std::string> read_format(const Json& request,
                                                    const Documents& documents) {
    const std::string* format = string_member(request, "format");
    if (format == nullptr || !is_one_of(*format, kFormats))
        return std::unexpected("format not allowed");
    // The format must agree with the output's name: "pdf" with "Report.PDF" passes because the
    // extension is lowered, while "pdf" with "report.odt" is refused. The PDF path relies on this
    // when it swaps the extension.
    if (lower_extension(documents.output) != *format)
        return std::unexpected("format not allowed");
    return *format;
}

Check check_documents(const Documents& documents, std::string_view format) {
    for (const auto& source : documents.sources)
        if (!is_one_of(lower_extension(source), kSourceExtensions))
            return std::unexpected("source not convertible");
    // A link counts as there: writing through it could land anywhere.
    if (system::occupied(documents.output))
        return std::unexpected("output exists");
    if (documents.reference) {
        const std::string kind = lower_extension(*documents.reference);
        // PDF output takes either kind of reference, because the intermediate document adopts the
        // reference's kind. Otherwise the kinds must be equal: a docx reference fits docx output
        // but not odt, and html or epub output accepts none.
        const bool fits = (kind == "odt" || kind == "docx") && (format == "pdf" || kind == format);
        if (!fits)
            return std::unexpected("reference does not fit");
    }
    return {};
}

// Pandoc looks for images and other resources beside each source. A folder that cannot be
// written into a search list leaves the list out.
std::optional<std::string> resource_path(const std::vector<fs::path>& sources) {
    // Drops only neighbouring repeats: sources in a, a, b, a give the list a, b, a.
    std::vector<fs::path> folders;
    for (const auto& source : sources)
        if (folders.empty() || folders.back() != source.parent_path())
            folders.push_back(source.parent_path());
    return system::join_path_list(folders);
}

std::vector<std::string> pandoc_arguments(const Documents& documents, const fs::path& target,
                                          const std::optional<std::string>& resources,
                                          bool standalone) {
    std::vector<std::string> arguments;
    // Room for the most that can follow the sources: "-o", the target, and the three optional
    // switches.
    arguments.reserve(documents.sources.size() + 5);
    for (const auto& source : documents.sources)
        arguments.push_back(system::path_to_utf8(source));
    arguments.emplace_back("-o");
    arguments.push_back(system::path_to_utf8(target));
    if (resources)
        arguments.push_back("--resource-path=" + *resources);
    if (documents.reference)
        arguments.push_back("--reference-doc=" + system::path_to_utf8(*documents.reference));
    if (standalone)
        arguments.emplace_back("--standalone");
    return arguments;
}

std::string profile_url(const fs::path& profile) {
    std::string text = system::path_to_utf8(profile);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (!text.starts_with('/'))
        text.insert(text.begin(), '/');
    return "-env:UserInstallation=file://" + text;
}

// The document with its extension replaced by `extension`.
fs::path with_extension(const fs::path& path, std::string_view extension) {
    const std::string name = system::path_to_utf8(path.filename());
    // The extension is counted without its dot, so the dot stays in the stem: "report.pdf" leaves
    // "report.", and adding "odt" gives "report.odt".
    const std::string stem = name.substr(0, name.size() - extension_of(path).size());
    return path.parent_path() / system::path_from_utf8(stem + std::string(extension));
}

Check convert_to_pdf(const fs::path& pandoc, const Documents& documents,
                     const std::optional<std::string>& resources, const scope::ScopedEntry& output,
                     const WorkFolder& work) {
    const auto office = find_tool_program("libreoffice");
    if (!office)
        return std::unexpected("libreoffice missing");
    // With a docx reference, "report.pdf" goes through "report.docx", so Pandoc can apply the
    // reference's styles; without a reference it goes through "report.odt".
    const fs::path intermediate_name =
        with_extension(documents.output,
                       documents.reference ? lower_extension(*documents.reference) : "odt")
            .filename();
    // The intermediate document is made in the work folder, but a file of its name beside the
    // output is still one the site did not mean to have.
    if (system::occupied(documents.output.parent_path() / intermediate_name))
        return std::unexpected("output exists");
    const auto profile = private_office_profile();
    if (!profile)
        return std::unexpected(profile.error());

    const fs::path intermediate = work.path() / intermediate_name;
    auto ran = run_tool(system::path_to_utf8(pandoc),
                        pandoc_arguments(documents, intermediate, resources, false));
    // LibreOffice runs only if Pandoc succeeded, and `ran` then carries whichever failure came
    // first.
    if (ran)
        ran = run_office(
            *office,
            {profile_url(profile->folder), "--headless", "--convert-to", "pdf", "--outdir",
             system::path_to_utf8(work.path()), system::path_to_utf8(intermediate)},
            *profile, kToolTimeout);
    if (!ran)
        return ran;
    // LibreOffice names its PDF after the intermediate document, with a lower-case "pdf".
    return work.move_to(system::path_to_utf8(with_extension(intermediate, "pdf").filename()),
                        output);
}

// The output's folder, made where missing by walking down from its pick without following a
// link, and held open: a link put in place of a folder on the way fails the walk instead of
// making folders elsewhere.
std::expected<scope::ScopedEntry, std::string> output_folder(
    const Documents& documents, const scope::FolderCheck& folder_allowed) {
    auto entry =
        scope::open_scoped_entry(documents.output, folder_allowed, scope::FoldersOnTheWay::made);
    if (!entry)
        return std::unexpected(system::os_error_text(entry.error()));
    return std::move(*entry);
}

Check convert(const fs::path& pandoc, const Documents& documents, std::string_view format,
              const scope::ScopedEntry& output) {
    const auto work = WorkFolder::make();
    if (!work)
        return std::unexpected(work.error());
    const auto resources = resource_path(documents.sources);
    if (format == "pdf")
        return convert_to_pdf(pandoc, documents, resources, output, *work);
    // Writing in the work folder first means a failed Pandoc run leaves no half-written file at
    // the output's place.
    const fs::path written_here = work->path() / documents.output.filename();
    // Pandoc writes HTML as a bare fragment unless told to make it standalone; the other formats
    // reaching this call are complete documents anyway.
    auto ran = run_tool(system::path_to_utf8(pandoc),
                        pandoc_arguments(documents, written_here, resources, format == "html"));
    if (!ran)
        return ran;
    return work->move_to(system::path_to_utf8(written_here.filename()), output);
}

// Whether the output is there now, links followed, looked up in its held folder.
bool written(const scope::ScopedEntry& output) {
    return system::entry_exists(output.folder.get(), output.name);
}

}  // namespace

std::string convert_operation(std::string_view request, const scope::FolderCheck& folder_allowed) {
    const Json parsed = parse_or_null(request);
    const auto documents = resolve_documents(parsed);
    if (!documents)
        return error_result(documents.error());
    if (auto in_scope = check_scope(*documents, folder_allowed); !in_scope)
        return error_result(in_scope.error());
    const auto format = read_format(parsed, *documents);
    if (!format)
        return error_result(format.error());
    if (auto fit = check_documents(*documents, *format); !fit)
        return error_result(fit.error());
    const auto pandoc = find_tool_program("pandoc");
    if (!pandoc)
        return error_result("pandoc missing");
    // Comes after every check and the search for Pandoc, because it may create folders: a request
    // refused earlier leaves none behind.
    const auto output = output_folder(*documents, folder_allowed);
    if (!output)
        return error_result(output.error());
    if (auto converted = convert(*pandoc, *documents, *format, *output); !converted)
        return error_result(converted.error());
    // Success is answered only once the file is seen in the held folder, not merely because the
    // tools and the move reported none of their errors.
    if (!written(*output))
        return error_result("no output written");
    return ok_result();
}

}  // namespace orvanel::atelier
