#include "shell/ipc/request.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "shell/ipc/page_script.h"

namespace orvanel::shell {
namespace {

std::string drained(const BodyReader& reader) {
    std::string all;
    std::array<char, 2> buffer{};
    while (true) {
        auto got = reader(buffer);
        if (!got || *got == 0) {
            return all;
        }
        all.append(buffer.data(), *got);
    }
}

TEST(IpcRequest, TheCommandIsThePercentDecodedPath) {
    EXPECT_EQ(command_from_path("/atelier_detect"), "atelier_detect");
    EXPECT_EQ(command_from_path("/fs%3Aread_file"), "fs:read_file");
    EXPECT_EQ(command_from_path("/core:path:join"), "core:path:join");
    EXPECT_EQ(command_from_path("/a%2Fb"), "a/b");
    EXPECT_EQ(command_from_path(""), "");
    EXPECT_EQ(command_from_path("/%ff"), "");   // not UTF-8
    EXPECT_EQ(command_from_path("/%00x"), "");  // a NUL cannot be decoded into a name
}

TEST(IpcRequest, ArgumentsAreAJsonObject) {
    auto call = read_call("atelier_detect", R"({"request":"{}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args, Json({{"request", "{}"}}));
    EXPECT_FALSE(call->body);
    auto empty = read_call("x", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->args, Json::object());
    for (const char* body : {"[]", "\"text\"", "7", "null", "{", "request=x"}) {
        auto refused = read_call("x", body);
        ASSERT_FALSE(refused) << body;
        EXPECT_EQ(refused.error(), "the arguments must be a JSON object");
    }
}

TEST(IpcRequest, BytesTravelInTheBodyAndArgumentsInTheQuery) {
    std::string bytes("\x00\x01\xff", 3);
    auto call = read_byte_call(
        "fs:write_file", "x=1&args=%7B%22path%22%3A%22%2Ftmp%2Fa%20b%22%7D&y=2", body_of(bytes));
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->args, Json({{"path", "/tmp/a b"}}));
    EXPECT_EQ(drained(call->body), bytes);
    EXPECT_FALSE(read_byte_call("fs:write_file", "args=%5B%5D", body_of(bytes)));
    auto without = read_byte_call("fs:write_file", "", body_of(bytes));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->args, Json::object());
}

// Nesting is refused before the text is parsed, as a bad request, in the body and in the query
// alike; the depth the program itself reads still passes.
TEST(IpcRequest, ArgumentsNestedTooDeeplyAreABadRequest) {
    auto nested = [](int depth) {
        return std::string("{\"a\":") + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    const std::string refusal = "bad request: the arguments nest deeper than 128 levels";
    for (int depth : {129, 60000}) {
        auto body = read_call("fs:exists", nested(depth));
        ASSERT_FALSE(body) << depth;
        EXPECT_EQ(body.error(), refusal);
        std::string query = "args=" + std::string(depth, '[') + std::string(depth, ']');
        auto in_query = read_byte_call("fs:write_file", query, body_of(""));
        ASSERT_FALSE(in_query) << depth;
        EXPECT_EQ(in_query.error(), refusal);
    }
    EXPECT_TRUE(read_call("fs:exists", nested(128)));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(read_call("fs:exists", R"({"path":")" + std::string(60000, '[') + R"("})"));
}

TEST(IpcRequest, TheJsonBodyStopsAtItsCap) {
    const std::string refusal =
        "the call's arguments are larger than 4 MiB; send file contents with the commands that "
        "carry bytes";
    CallBody body;
    EXPECT_TRUE(body.add(std::string(kMaxCallBody - 1, 'x')));
    EXPECT_TRUE(body.add("y"));  // exactly the cap
    auto over = body.add("z");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), refusal);
    EXPECT_TRUE(body.take().empty());  // nothing of a refused body is kept

    CallBody pieces;
    std::string piece(64 * 1024, 'p');
    std::size_t accepted = 0;
    while (pieces.add(piece)) {
        accepted += piece.size();
    }
    EXPECT_EQ(accepted, kMaxCallBody);

    struct Declared {
        std::optional<std::string_view> length;
        bool accepted;
    };
    for (const Declared& declared : std::vector<Declared>{
             {std::nullopt, true},
             {"0", true},
             {"4194304", true},
             {"4194305", false},
             {"314572800", false},
             {"99999999999999999999999", false},
             {"not a number", true},  // left to the count of what arrives
         }) {
        auto expected = CallBody().expect(declared.length);
        EXPECT_EQ(expected.has_value(), declared.accepted) << declared.length.value_or("(none)");
        if (!expected) {
            EXPECT_EQ(expected.error(), refusal);
        }
    }
}

// Arguments in the query of a call that carries bytes hold to the cap of a JSON body, counted
// as decoded bytes and refused before they are decoded.
TEST(IpcRequest, ArgumentsInTheQueryStopAtTheCap) {
    const std::string refusal =
        "the call's arguments are larger than 4 MiB; send file contents with the commands that "
        "carry bytes";
    const std::string head = "%7B%22path%22%3A%22";  // {"path":"
    const std::string tail = "%22%7D";               // "}
    const std::size_t frame = 11;                    // the decoded length of head and tail
    auto escaped = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += "%61";
        return text;
    };
    struct Case {
        std::string args;
        bool accepted;
    };
    const Case cases[] = {
        {head + std::string(kMaxCallBody - frame, 'a') + tail, true},
        {head + std::string(kMaxCallBody - frame + 1, 'a') + tail, false},
        {head + escaped(kMaxCallBody - frame) + tail, true},
        {head + escaped(kMaxCallBody - frame + 1) + tail, false},
        {head + std::string(40 * kMaxCallBody / 4, 'a') + tail, false},
    };
    for (const Case& c : cases) {
        auto call = read_byte_call("fs:write_file", "args=" + c.args, body_of("x"));
        ASSERT_EQ(call.has_value(), c.accepted) << c.args.size();
        if (call) {
            EXPECT_EQ(call->args["path"].get<std::string>().size(), kMaxCallBody - frame);
        } else {
            EXPECT_EQ(call.error(), refusal);
        }
    }
}

TEST(IpcRequest, AReaderOfBytesInMemoryGivesThemPieceByPiece) {
    BodyReader reader = body_of("abcdefg");
    std::array<char, 3> buffer{};
    std::string seen;
    for (std::size_t expected : {3u, 3u, 1u, 0u, 0u}) {
        auto got = reader(buffer);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, expected);
        seen.append(buffer.data(), *got);
    }
    EXPECT_EQ(seen, "abcdefg");
}

TEST(IpcRequest, AtelierRequestMustBeAString) {
    EXPECT_EQ(atelier_request({.command = "atelier_detect", .args = {{"request", ""}}}), "");
    EXPECT_EQ(atelier_request({"atelier_detect", {{"request", "x"}, {"other", 1}}, {}}), "x");
    for (const Json& args :
         {Json::object(), Json({{"request", nullptr}}), Json({{"request", 7}}),
          Json({{"request", {{"ids", Json::array()}}}}), Json({{"Request", "x"}})}) {
        auto request = atelier_request({"atelier_relay", args, {}});
        ASSERT_FALSE(request) << args;
        EXPECT_EQ(request.error(),
                  "the command \"atelier_relay\" needs the argument \"request\" as a string");
    }
}

TEST(IpcScript, DefinesAFrozenObjectThatCannotBeReplaced) {
    const std::string script = ipc_page_script({"fs:write_file", "fs:write_text_file"});
    EXPECT_NE(script.find("Object.defineProperty(window, \"__ovIpc\""), std::string::npos);
    EXPECT_NE(script.find("writable: false"), std::string::npos);
    EXPECT_NE(script.find("configurable: false"), std::string::npos);
    EXPECT_NE(script.find("Object.freeze({invoke: invoke, listen: listen})"), std::string::npos);
    EXPECT_NE(script.find("const eventsCommand = \"ipc:events\";"), std::string::npos);
    EXPECT_NE(script.find("[\"fs:write_file\", \"fs:write_text_file\"]"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos);  // every placeholder filled
}

}  // namespace
}  // namespace orvanel::shell
