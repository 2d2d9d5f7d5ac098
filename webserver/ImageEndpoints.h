#pragma once
// The program's own image URLs: which paths they are, how their query names
// the user, the password and the size, and where the password stands for
// the access log to hide it. Functions of the request's texts (and, for the answer, of the
// stored picture), shared by the program's worker and its tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Snapshot.h"

// How an endpoint carries the password.
enum class ImagePassword {
    Digest,         // the second value is the MD5 digest in hexadecimal, any case
    PlainSecond,    // the second value is the password in clear
    PlainToTheEnd,  // everything after the second parameter's "=" is the password
};

// How a query that stops before its fourth value is read.
enum class ShortQuery {
    // The older image addresses' rules, which their pages and clients know:
    // the value before a missing separator comes out empty, so
    // "/image.png?user=U&digest=D" names no digest.
    Legacy,
    // The end of the query ends the last value given; the values not given
    // are empty, so "?user=U&digest=D" names the login and no size.
    Completed,
};

// How an endpoint sends the picture.
enum class ImageDelivery {
    Snapshot,  // one picture per request
    Stream,    // a part per new frame until the client leaves (JPEG only)
};

struct ImageEndpoint {
    const char* path;  // compared exactly with the decoded request path
    char separator;    // between the query's parameters
    ShortQuery shortQuery;
    ImagePassword password;
    SnapshotFormat format;
    bool sizeFromQuery;     // width and height are the third and fourth values
    const char* localPath;  // the response's file name, so the MIME map names its type
    ImageDelivery delivery;
    // The players' addresses: Basic credentials of the web login too, and a
    // challenge when no login came (PlayerLogin.h).
    bool playerLogin;
};

// The endpoint served at exactly this decoded path, or null.
const ImageEndpoint* FindImageEndpoint(const std::string& path);

// What an image request asks for. The digest is what is compared with the
// server's stored one: upper-cased when sent, computed when sent in clear.
struct ImageRequest {
    std::string userName;
    std::string digest;
    int width = 0;
    int height = 0;
    // A user name and a password (or digest) came, neither empty: only such
    // a login, refused, is a failed logon. A query the endpoint's rules read
    // no user or password out of is no logon at all, so a page that sends
    // a malformed query cannot lock its viewer out.
    bool loginGiven = false;
};

// Reads the query by position: parameter names are not looked at. False only
// when the digest of a clear password cannot be computed.
bool ParseImageQuery(const ImageEndpoint& endpoint, const std::string& query,
                     ImageRequest& request);

// The login rules of every image request: false when the server has no
// login (user name or digest empty) or when the query's user name or digest
// differs from the server's (exact comparisons). request holds what the query
// asked for.
bool ImageLoginMatches(const ImageEndpoint& endpoint, const std::string& query,
                       const std::string& userName, const std::string& passwordDigest,
                       ImageRequest& request);

// What an image request is answered: 200 with the encoded picture; 401 when
// the server has no login (user name or digest empty) or when the user name
// or the digest differs from the server's (exact comparisons);
// 400 when no frame has arrived yet or the encoding failed.
struct ImageAnswer {
    int status = 400;
    SnapshotBytes body;  // the encoded picture, shared with the frame's other requests; null unless 200
    bool failedLogon = false;  // a 401 to a login that was given (ImageRequest::loginGiven)
};
ImageAnswer AnswerImageRequest(const ImageEndpoint& endpoint, const std::string& query,
                               const std::string& userName, const std::string& passwordDigest,
                               const IPictureSource& picture);

// The text rules the query is read with, exposed for their tests. Positions
// are -1 when there is none, as the rules expect.
namespace imagequery {

// First position of `token` in `text` at or after `from`; -1 when there is
// none or `from` is negative or past the end.
int Find(const std::string& text, const std::string& token, int from);
// The leading decimal number (0 when there is none), held within
// -INT_MAX..INT_MAX.
int LeadingNumber(const std::string& text);

// A part of the query, by position.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool Empty() const { return begin >= end; }
};

// The four values taken by position with the separator.
struct QueryValues {
    Span value[4];
};
QueryValues SplitValues(const std::string& query, char separator, ShortQuery shortQuery);

// Where the endpoint's password (or digest) stands in the query as the
// endpoint reads it.
Span PasswordSpan(const ImageEndpoint& endpoint, const std::string& query);
// What the access log hides of the query: the password as the endpoint reads
// it and the second parameter's value as the client meant it, in one span.
Span LoggedPasswordSpan(const ImageEndpoint& endpoint, const std::string& query);

}  // namespace imagequery
