#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace orvanel::update {
namespace {

TEST(RequestUrl, FillsThePlaceholdersAsWrittenAndPercentEncoded) {
    const std::string written =
        "https://site.test/app/TOKEN/update/{{target}}/{{arch}}/{{bundle_type}}/"
        "{{current_version}}";
    const std::string encoded =
        "https://site.test/app/TOKEN/update/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
        "%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D";
    for (const std::string& endpoint : {written, encoded}) {
        EXPECT_EQ(request_url(endpoint, PackageKind::deb, "0.3.3"),
                  "https://site.test/app/TOKEN/update/linux/x86_64/deb/0.3.3");
        EXPECT_EQ(request_url(endpoint, PackageKind::appimage, "1.0.0-rc.1"),
                  "https://site.test/app/TOKEN/update/linux/x86_64/appimage/1.0.0-rc.1");
    }
    EXPECT_EQ(request_url("https://s.test/{{arch}}?a={{arch}}&b=%7B%7Barch%7D%7D", PackageKind::rpm,
                          "0.3.3"),
              "https://s.test/x86_64?a=x86_64&b=x86_64");
}

}  // namespace
}  // namespace orvanel::update
