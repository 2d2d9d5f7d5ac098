// The image URLs: endpoint look-up, the query read by position, the
// password hidden in the logged request line.
#include <gtest/gtest.h>

#include <climits>

#include "CPictureStore.h"
#include "ImageEndpoints.h"
#include "Md5.h"

namespace {

using namespace imagequery;

std::string Md5Of(const std::string& text) {
    std::string digest;
    EXPECT_TRUE(Md5HexDigest(text, digest));
    return digest;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(ImageEndpoints, FoundByTheExactDecodedPath) {
    struct Case {
        const char* path;
        const char* localPath;  // null: not an image endpoint
    };
    const Case cases[] = {
        {"/image ", "image.jpg"},      {"/image.png", "image.png"},   {"/image.wml", "image.wbmp"},
        {"/image.xhtml", "image.gif"}, {"/image.chtml", "image.gif"}, {"/image", nullptr},
        {"/image  ", nullptr},         {"/IMAGE.PNG", nullptr},       {"/image.png/", nullptr},
        {"image.png", nullptr},        {"/dir/image.png", nullptr},   {"/index.wml", nullptr},
    };
    for (const Case& c : cases) {
        const ImageEndpoint* endpoint = FindImageEndpoint(c.path);
        if (c.localPath == nullptr) {
            EXPECT_EQ(endpoint, nullptr) << '"' << c.path << '"';
        } else {
            ASSERT_NE(endpoint, nullptr) << '"' << c.path << '"';
            EXPECT_STREQ(endpoint->localPath, c.localPath);
        }
    }
    EXPECT_EQ(FindImageEndpoint("/image ")->format, SnapshotFormat::Jpeg);
    EXPECT_EQ(FindImageEndpoint("/image.png")->format, SnapshotFormat::Png);
    EXPECT_EQ(FindImageEndpoint("/image.wml")->format, SnapshotFormat::Wbmp);
    EXPECT_EQ(FindImageEndpoint("/image.chtml")->format, SnapshotFormat::Gif);
}

TEST(ImageQueryRules, FindAtItsBounds) {
    EXPECT_EQ(Find("a&b&c", "&", 0), 1);
    EXPECT_EQ(Find("a&b&c", "&", 1), 1);
    EXPECT_EQ(Find("a&b&c", "&", 2), 3);
    EXPECT_EQ(Find("a&b&c", "&", 4), -1);
    EXPECT_EQ(Find("a&b&c", "&", -1), -1);
    EXPECT_EQ(Find("a&b&c", "&", 99), -1);
    EXPECT_EQ(Find("", "&", 0), -1);
}

TEST(ImageQueryRules, LeadingNumber) {
    const std::pair<const char*, int> cases[] = {
        {"160", 160},
        {"120px", 120},
        {"", 0},
        {"abc", 0},
        {"x12", 0},
        {" 12", 12},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"99999999999", INT_MAX},
        {"2147483647", INT_MAX},
        {"-99999999999", -INT_MAX},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(LeadingNumber(text), number) << text;
}

std::vector<std::string> ValueTexts(const std::string& query, char separator,
                                    ShortQuery shortQuery) {
    const QueryValues values = SplitValues(query, separator, shortQuery);
    std::vector<std::string> texts;
    for (const Span span : values.value) {
        texts.push_back(span.Empty() ? "" : query.substr(span.begin, span.end - span.begin));
    }
    return texts;
}

TEST(ImageQueryRules, ValuesTakenByPosition) {
    struct Case {
        const char* query;
        char separator;
        const char* values[4];
    };
    const Case cases[] = {
        {"user=bob&digest=ABC&width=160&height=120", '&', {"bob", "ABC", "160", "120"}},
        {"user=bob digest=ABC w=160 h=120", ' ', {"bob", "ABC", "160", "120"}},
        // names are not looked at
        {"h=bob&w=ABC&digest=160&user=120", '&', {"bob", "ABC", "160", "120"}},
        {"=bob&=ABC&=1&=2", '&', {"bob", "ABC", "1", "2"}},
        // a value keeps every "=" after the first
        {"u=a=b&d=x=y&w=1&h=2", '&', {"a=b", "x=y", "1", "2"}},
        // without "=", a value is everything before its separator
        {"bob&ABC&160&120", '&', {"bob", "bob&ABC", "bob&ABC&160", "bob&ABC&160&120"}},
        {"u=bob&ABC&w=160&h=120", '&', {"bob", "u=bob&ABC", "160", "120"}},
        // a fifth parameter stays in the fourth value
        {"a=1&b=2&c=3&d=4&e=5", '&', {"1", "2", "3", "4&e=5"}},
        // fewer parameters: a missing separator is -1, so the search for
        // the next one starts over from the beginning, and the last value
        // without its separator is the whole query
        {"u=bob&d=ABC", '&', {"bob", "", "u=bob", "ABC"}},
        {"u=bob&d=ABC&w=160", '&', {"bob", "ABC", "", "u=bob&d=ABC&w=160"}},
        {"u=bob", '&', {"", "", "", "u=bob"}},
        {"", '&', {"", "", "", ""}},
        // the other endpoint's separator is just text
        {"u=bob&d=ABC&w=1&h=2", ' ', {"", "", "", "u=bob&d=ABC&w=1&h=2"}},
        {"u=&d=&w=&h=", '&', {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::vector<std::string> texts = ValueTexts(c.query, c.separator, ShortQuery::Legacy);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i], c.values[i]) << "value " << i + 1;
    }
}

// The players' addresses: a query may stop after any value, and what it
// gives is read as a whole query would be.
TEST(ImageQueryRules, ACompletedShortQueryEndsItsLastValueAtTheEnd) {
    struct Case {
        const char* query;
        const char* values[4];
    };
    const Case cases[] = {
        {"u=bob&d=ABC", {"bob", "ABC", "", ""}},
        {"u=bob&d=ABC&w=160", {"bob", "ABC", "160", ""}},
        {"u=bob", {"bob", "", "", ""}},
        {"u=bob&d=", {"bob", "", "", ""}},
        {"", {"", "", "", ""}},
        // a value without "=" reaches back as a whole query's does, an
        // empty one after a last separator too
        {"u=bob&ABC", {"bob", "u=bob&ABC", "", ""}},
        {"u=bob&", {"bob", "u=bob&", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::vector<std::string> texts = ValueTexts(c.query, '&', ShortQuery::Completed);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i], c.values[i]) << "value " << i + 1;
    }
    // With all four values both readings agree, a fifth parameter included.
    for (const char* query : {"user=bob&digest=ABC&width=160&height=120", "a=1&b=2&c=3&d=4&e=5",
                              "bob&ABC&160&120", "=bob&=ABC&=1&=2"}) {
        EXPECT_EQ(ValueTexts(query, '&', ShortQuery::Completed),
                  ValueTexts(query, '&', ShortQuery::Legacy))
            << query;
    }
}

TEST(ImageQuery, DigestEndpointsUpperCaseTheDigestAndReadTheSize) {
    const ImageEndpoint& jpeg = *FindImageEndpoint("/image ");
    const ImageEndpoint& png = *FindImageEndpoint("/image.png");
    ImageRequest request;
    ASSERT_TRUE(ParseImageQuery(jpeg, "user=bob digest=0cc175b9c0f1b6a8 w=160 h=120", request));
    EXPECT_EQ(request.userName, "bob");
    EXPECT_EQ(request.digest, "0CC175B9C0F1B6A8");
    EXPECT_EQ(request.width, 160);
    EXPECT_EQ(request.height, 120);

    ASSERT_TRUE(ParseImageQuery(png, "user=Bob&digest=aBc&w=640px&h=x", request));
    EXPECT_EQ(request.userName, "Bob");
    EXPECT_EQ(request.digest, "ABC");
    EXPECT_EQ(request.width, 640);
    EXPECT_EQ(request.height, 0);

    // The JPEG separator is the space: "&" leaves everything in the last value.
    ASSERT_TRUE(ParseImageQuery(jpeg, "user=bob&digest=abc&w=1&h=2", request));
    EXPECT_EQ(request.userName, "");
    EXPECT_EQ(request.digest, "");
    EXPECT_EQ(request.height, 0);
}

TEST(ImageQuery, ClearPasswordsAreDigestedWhereEachEndpointEndsThem) {
    struct Case {
        const char* path;
        const char* query;
        const char* user;
        const char* password;  // what the endpoint takes as the password
    };
    const Case cases[] = {
        // WBMP: everything after the second parameter's "=" is the password
        {"/image.wml", "user=bob&password=secret", "bob", "secret"},
        {"/image.wml", "user=bob&password=secret&x=1", "bob", "secret&x=1"},
        {"/image.wml", "user=bob&password=a=b", "bob", "a=b"},
        {"/image.wml", "user=bob&secret", "bob", "&secret"},
        {"/image.wml", "user=bob", "", "bob"},
        {"/image.wml", "user=bob&", "bob", "&"},
        // GIF: the second value, so a following parameter must end it
        {"/image.chtml", "user=bob&password=secret", "bob", ""},
        {"/image.chtml", "user=bob&password=secret&go=1", "bob", "secret"},
        {"/image.xhtml", "user=bob&password=secret&", "bob", "secret"},
        {"/image.xhtml", "user=bob&password=&go", "bob", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        ImageRequest request;
        ASSERT_TRUE(ParseImageQuery(*FindImageEndpoint(c.path), c.query, request));
        EXPECT_EQ(request.userName, c.user);
        EXPECT_EQ(request.digest, Md5Of(c.password));
        EXPECT_EQ(request.width, 0);
        EXPECT_EQ(request.height, 0);
    }
}

// Only a login that names a user and a password (or digest) is a logon
// tried; what an address's rules read nothing out of is none.
TEST(ImageQuery, ALoginIsGivenOnlyWithAUserAndAPassword) {
    const std::string digest = Md5Of("secret");
    struct Case {
        const char* path;
        std::string query;
        bool given;
    };
    const Case cases[] = {
        {"/image.png", "user=webuser&digest=" + digest + "&w=8&h=6", true},
        {"/image.png", "user=webuser&digest=00&w=8&h=6", true},  // wrong, but tried
        // no separator after the digest: the rules read no digest
        {"/image.png", "user=webuser&digest=" + digest, false},
        {"/image ", "user=webuser digest=" + digest, false},
        {"/image ", "user=webuser digest=" + digest + " w=8 h=6", true},
        {"/image.png", "user=&digest=" + digest + "&w=8&h=6", false},
        {"/image.png", "user=webuser&digest=&w=8&h=6", false},
        {"/image.png", "", false},
        // GIF: no parameter after the password leaves it empty
        {"/image.chtml", "user=webuser&password=secret", false},
        {"/image.chtml", "user=webuser&password=secret&go", true},
        {"/image.xhtml", "user=webuser&password=&go", false},
        // WBMP: one parameter gives a password but no user
        {"/image.wml", "user=webuser", false},
        {"/image.wml", "user=webuser&password=", false},
        {"/image.wml", "user=webuser&password=wrong", true},
        // the players' addresses read a query that stops after the digest
        {"/snapshot.jpg", "user=webuser&digest=" + digest, true},
        {"/stream.mjpg", "user=webuser&digest=00", true},
        {"/snapshot.jpg", "user=webuser", false},
        {"/snapshot.jpg", "user=webuser&digest=", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        ImageRequest request;
        ASSERT_TRUE(ParseImageQuery(*FindImageEndpoint(c.path), c.query, request));
        EXPECT_EQ(request.loginGiven, c.given);
    }
}

TEST(ImageQuery, PlayerAddressesTakeALoginWithoutASize) {
    const std::string digest = Md5Of("secret");
    for (const char* path : {"/snapshot.jpg", "/stream.mjpg"}) {
        SCOPED_TRACE(path);
        ImageRequest request;
        EXPECT_TRUE(ImageLoginMatches(*FindImageEndpoint(path),
                                      "user=webuser&digest=" + LowerCase(digest), "webuser", digest,
                                      request));
        EXPECT_EQ(request.width, 0);
        EXPECT_EQ(request.height, 0);
        EXPECT_TRUE(ImageLoginMatches(*FindImageEndpoint(path),
                                      "user=webuser&digest=" + digest + "&w=8", "webuser", digest,
                                      request));
        EXPECT_EQ(request.width, 8);
        EXPECT_EQ(request.height, 0);
    }
}

TEST(ImageAnswer, RefusedCredentialsBeforeTheMissingPicture) {
    const std::string digest = Md5Of("secret");
    const std::string png = "user=webuser&digest=" + digest + "&w=8&h=6";
    struct Case {
        const char* path;
        std::string query;
        int withoutFrame;
        int withFrame;
        bool failedLogon;  // the refusal counts in the lockout
    };
    const Case cases[] = {
        {"/image.png", png, 400, 200, false},
        {"/image ", "user=webuser digest=" + digest + " w=8 h=6", 400, 200, false},
        {"/image.wml", "user=webuser&password=secret", 400, 200, false},
        {"/image.chtml", "user=webuser&password=secret&go", 400, 200, false},
        {"/image.png", "user=WebUser&digest=" + digest + "&w=8", 401, 401, true},
        {"/image.png", "user=webuser&digest=" + digest.substr(0, 31) + "&w=8", 401, 401, true},
        {"/image.png", "user=webuser&digest=" + digest + "0&w=8", 401, 401, true},
        {"/image.wml", "user=webuser&password=secret&go", 401, 401, true},
        // refused, but the rules read no login out of them: no logon
        {"/image.png", "user=webuser&digest=" + digest, 401, 401, false},
        {"/image.png", "user=webuser&digest=", 401, 401, false},
        {"/image.chtml", "user=webuser&password=secret", 401, 401, false},
    };
    CPictureStore store;
    for (bool frame : {false, true}) {
        if (frame) store.SetPicture(Image(16, 12), 12, 16);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + "?" + c.query);
            const ImageEndpoint& endpoint = *FindImageEndpoint(c.path);
            const ImageAnswer answer =
                AnswerImageRequest(endpoint, c.query, "webuser", digest, store);
            EXPECT_EQ(answer.status, frame ? c.withFrame : c.withoutFrame);
            EXPECT_EQ(answer.body && !answer.body->empty(), answer.status == 200);
            EXPECT_EQ(answer.failedLogon, c.failedLogon);
        }
    }
}

TEST(ImageAnswer, WithoutAStoredLoginNobodyGetsThePicture) {
    const std::string digest = Md5Of("secret");
    const std::string emptyDigest = Md5Of("");
    struct Case {
        const char* storedUser;
        std::string storedDigest;
        const char* path;
        std::string query;
    };
    const Case cases[] = {
        {"", "", "/image.png", "user=&digest=&w=8&h=6"},
        {"", "", "/image ", "user= digest= w=8 h=6"},
        {"", "", "/image.wml", "user=&password="},
        {"", emptyDigest, "/image.wml", "user=&password="},
        {"", digest, "/image.png", "user=&digest=" + digest},
        {"webuser", "", "/image.png", "user=webuser&digest="},
        {"webuser", "", "/image.chtml", "user=webuser&password=&go"},
    };
    CPictureStore store;
    store.SetPicture(Image(16, 12), 12, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedUser) + "/" + c.storedDigest + " " + c.path + "?" +
                     c.query);
        const ImageAnswer answer = AnswerImageRequest(*FindImageEndpoint(c.path), c.query,
                                                      c.storedUser, c.storedDigest, store);
        EXPECT_EQ(answer.status, 401);
        EXPECT_FALSE(answer.body);
    }
}

}  // namespace
