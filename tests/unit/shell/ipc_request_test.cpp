#include "shell/ipc/request.h"

#include <gtest/gtest.h>

#include "shell/ipc/page_script.h"

namespace orvanel::shell {
namespace {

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
    auto call = read_call("atelier_detect", false, "", R"({"request":"{}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args, Json({{"request", "{}"}}));
    EXPECT_TRUE(call->data.empty());
    auto empty = read_call("x", false, "", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->args, Json::object());
    for (const char* body : {"[]", "\"text\"", "7", "null", "{", "request=x"}) {
        auto refused = read_call("x", false, "", body);
        ASSERT_FALSE(refused) << body;
        EXPECT_EQ(refused.error(), "the arguments must be a JSON object");
    }
}

TEST(IpcRequest, BytesTravelInTheBodyAndArgumentsInTheQuery) {
    std::string bytes("\x00\x01\xff", 3);
    auto call = read_call("fs:write_file", true,
                          "x=1&args=%7B%22path%22%3A%22%2Ftmp%2Fa%20b%22%7D&y=2", bytes);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->args, Json({{"path", "/tmp/a b"}}));
    EXPECT_EQ(call->data, bytes);
    EXPECT_FALSE(read_call("fs:write_file", true, "args=%5B%5D", bytes));
    auto without = read_call("fs:write_file", true, "", bytes);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->args, Json::object());
}

TEST(IpcRequest, AtelierRequestMustBeAString) {
    EXPECT_EQ(atelier_request({"atelier_detect", {{"request", ""}}, {}}), "");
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
    EXPECT_NE(script.find("Object.freeze({invoke: invoke})"), std::string::npos);
    EXPECT_NE(script.find("\"ipc://localhost/\""), std::string::npos);
    EXPECT_NE(script.find("[\"fs:write_file\", \"fs:write_text_file\"]"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos);  // every placeholder filled
}

}  // namespace
}  // namespace orvanel::shell
