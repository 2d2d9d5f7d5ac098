// How a player address tells a query login from a size, and reads Basic
// credentials against the web login.
#include <gtest/gtest.h>

#include "ImageEndpoints.h"
#include "PlayerLogin.h"

namespace {

const char kUser[] = "webuser";
const char kDigest[] = "5EBE2294ECD0E0F08EAB7690D2A6EE69";  // MD5 of "secret"

TEST(PlayerLoginTest, OnlySizeParametersLeaveTheLoginToTheHeader) {
    struct Case {
        const char* query;
        bool carriesLogin;
    };
    const Case cases[] = {
        {"", false},
        {"w=640&h=480", false},
        {"width=640&height=480&", false},
        {"&&w=1", false},
        {"user=webuser&digest=D&width=0&height=0", true},
        {"a=webuser&b=D&c=0&d=0", true},  // read by position, whatever the names
        {"w=640&digest=D", true},
        {"W=640", true},  // names are exact
        {"webuser", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryCarriesLogin(c.query), c.carriesLogin) << c.query;
    }
}

TEST(PlayerLoginTest, BasicCredentialsMatchTheWebLoginByTheirDigest) {
    const ImageEndpoint& stream = *FindImageEndpoint("/stream.mjpg");
    struct Case {
        const char* what;
        const char* authorization;
        const char* storedUser;
        const char* storedDigest;
        bool matches;
    };
    const Case cases[] = {
        {"right", "Basic d2VidXNlcjpzZWNyZXQ=", kUser, kDigest, true},
        {"scheme in any case", "bAsIc d2VidXNlcjpzZWNyZXQ=", kUser, kDigest, true},
        {"wrong password", "Basic d2VidXNlcjpndWVzcw==", kUser, kDigest, false},
        {"the digest as the password", "Basic d2VidXNlcjo1RUJFMjI5NEVDRDBFMEYwOEVBQjc2OTBEMkE2RUU2OQ==",
         kUser, kDigest, false},
        {"user in another case", "Basic V2VidXNlcjpzZWNyZXQ=", kUser, kDigest, false},
        {"no colon", "Basic d2VidXNlcg==", kUser, kDigest, false},
        {"no token", "Basic", kUser, kDigest, false},
        {"no stored login", "Basic Og==", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto authorization = ParseBasicAuthorization(c.authorization);
        ASSERT_TRUE(authorization.has_value());
        ASSERT_EQ(PlayerLoginKindOf("w=8&h=6", authorization), PlayerLoginKind::Basic);
        ImageRequest request;
        EXPECT_EQ(PlayerLoginMatches(PlayerLoginKind::Basic, stream, "w=8&h=6", authorization,
                                     c.storedUser, c.storedDigest, request),
                  c.matches);
        EXPECT_EQ(request.width, 8);
        EXPECT_EQ(request.height, 6);
    }
    EXPECT_FALSE(ParseBasicAuthorization("Bearer d2VidXNlcjpzZWNyZXQ=").has_value());
    EXPECT_EQ(PlayerLoginKindOf("", std::nullopt), PlayerLoginKind::None);
    ImageRequest request;
    EXPECT_FALSE(PlayerLoginMatches(PlayerLoginKind::None, stream, "", std::nullopt, kUser,
                                    kDigest, request));
}

}  // namespace
