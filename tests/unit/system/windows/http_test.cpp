/*
 * Checks that creating a client with a certificate authority file fails at once, before any
 * request.
 */
#include <gtest/gtest.h>

#include "system/http.h"

namespace orvanel::system {
namespace {

TEST(HttpOnWindows, ACertificateAuthorityFileIsRefusedAtSetUp) {
    const auto made = HttpClient::create({.ca_file = "C:\\ca.pem"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, HttpFailureKind::setup);
}

}  // namespace
}  // namespace orvanel::system
