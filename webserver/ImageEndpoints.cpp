#include "ImageEndpoints.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "HttpText.h"
#include "LeadingInteger.h"
#include "Md5.h"

namespace imagequery {

int Find(const std::string& text, const std::string& token, int from) {
    if (from < 0 || static_cast<std::size_t>(from) > text.size()) return -1;
    std::size_t at = text.find(token, static_cast<std::size_t>(from));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int LeadingNumber(const std::string& text) {
    return static_cast<int>(ParseLeadingInteger(text, -INT_MAX, INT_MAX));
}

namespace {

// The value within L = Left(query, prefix) as Right(L, len(L) - Find(L, "=",
// from) - 1): the text after the first "=" at or after `from`, or all of L
// when it has none. Left and Right give nothing below 0 and everything past
// the length, so a missing separator (-1) gives an empty L.
Span ValueOfPrefix(const std::string& query, int prefix, int from) {
    const int length = prefix < 0 ? 0 : std::min<int>(prefix, static_cast<int>(query.size()));
    const std::string left = query.substr(0, static_cast<std::size_t>(length));
    const int equals = Find(left, "=", from);
    Span span;
    span.begin = static_cast<std::size_t>(equals < 0 ? 0 : equals + 1);
    span.end = static_cast<std::size_t>(length);
    return span;
}

struct Separators {
    int p1, p2, p3;
};

Separators FindSeparators(const std::string& query, char separator) {
    const std::string s(1, separator);
    Separators at;
    at.p1 = Find(query, s, 0);
    at.p2 = Find(query, s, at.p1 + 1);
    at.p3 = Find(query, s, at.p2 + 1);
    return at;
}

std::string Text(const std::string& query, Span span) {
    return span.Empty() ? std::string() : query.substr(span.begin, span.end - span.begin);
}

// The second parameter as the client meant it: from its "=" to the next
// separator or the end. The endpoint may read the password elsewhere (the
// clear GIF password is empty without a following parameter), but what the
// client sent as its password is what must not be logged.
Span SecondParameterValue(const std::string& query, char separator) {
    const Separators at = FindSeparators(query, separator);
    if (at.p1 < 0) return Span();
    const std::size_t begin = static_cast<std::size_t>(at.p1) + 1;
    const std::size_t end = at.p2 < 0 ? query.size() : static_cast<std::size_t>(at.p2);
    const std::size_t equals = query.find('=', begin);
    Span span;
    span.begin = equals < end ? equals + 1 : begin;
    span.end = end;
    return span;
}

// Both spans in one, so a value read two ways is hidden whole.
Span Hull(Span a, Span b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return Span{std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

}  // namespace

QueryValues SplitValues(const std::string& query, char separator, ShortQuery shortQuery) {
    const Separators at = FindSeparators(query, separator);
    const int end = static_cast<int>(query.size());
    QueryValues values;
    if (shortQuery == ShortQuery::Legacy) {
        values.value[0] = ValueOfPrefix(query, at.p1, 0);
        values.value[1] = ValueOfPrefix(query, at.p2, at.p1);
        values.value[2] = ValueOfPrefix(query, at.p3, at.p2);
        values.value[3] = ValueOfPrefix(query, end, at.p3);
        return values;
    }
    // The same rules while the separators are there; the first one missing
    // stands at the end of the query, and nothing follows it.
    const int ends[4] = {at.p1, at.p2, at.p3, end};
    int from = 0;
    for (int i = 0; i < 4; ++i) {
        const bool last = ends[i] < 0 || i == 3;
        values.value[i] = ValueOfPrefix(query, last ? end : ends[i], from);
        if (last) break;
        from = ends[i];
    }
    return values;
}

Span PasswordSpan(const ImageEndpoint& endpoint, const std::string& query) {
    if (endpoint.password != ImagePassword::PlainToTheEnd) {
        return SplitValues(query, endpoint.separator, endpoint.shortQuery).value[1];
    }
    // From the first separator on, so a later separator belongs to the password.
    const int p1 = FindSeparators(query, endpoint.separator).p1;
    const std::size_t rest = p1 < 0 ? 0 : static_cast<std::size_t>(p1);
    const std::size_t equals = query.find('=', rest);
    Span span;
    span.begin = equals == std::string::npos ? rest : equals + 1;
    span.end = query.size();
    return span;
}

Span LoggedPasswordSpan(const ImageEndpoint& endpoint, const std::string& query) {
    return Hull(PasswordSpan(endpoint, query), SecondParameterValue(query, endpoint.separator));
}

}  // namespace imagequery

using namespace imagequery;

namespace {

constexpr ImageDelivery kSnapshot = ImageDelivery::Snapshot;

constexpr ShortQuery kLegacy = ShortQuery::Legacy;
constexpr ShortQuery kCompleted = ShortQuery::Completed;

const ImageEndpoint kImageEndpoints[] = {
    {"/image ", ' ', kLegacy, ImagePassword::Digest, SnapshotFormat::Jpeg, true, "image.jpg",
     kSnapshot, false},
    {"/image.png", '&', kLegacy, ImagePassword::Digest, SnapshotFormat::Png, true, "image.png",
     kSnapshot, false},
    {"/image.wml", '&', kLegacy, ImagePassword::PlainToTheEnd, SnapshotFormat::Wbmp, false,
     "image.wbmp", kSnapshot, false},
    {"/image.xhtml", '&', kLegacy, ImagePassword::PlainSecond, SnapshotFormat::Gif, false,
     "image.gif", kSnapshot, false},
    {"/image.chtml", '&', kLegacy, ImagePassword::PlainSecond, SnapshotFormat::Gif, false,
     "image.gif", kSnapshot, false},
    // The PNG endpoint's query, each part the bytes "/image " gives for its
    // frame. Players and pages leave the size out to get the frame's, so
    // the query may end after the digest.
    {"/stream.mjpg", '&', kCompleted, ImagePassword::Digest, SnapshotFormat::Jpeg, true,
     "image.jpg", ImageDelivery::Stream, true},
    // The still picture of the stream's frame, as cameras serve it.
    {"/snapshot.jpg", '&', kCompleted, ImagePassword::Digest, SnapshotFormat::Jpeg, true,
     "image.jpg", kSnapshot, true},
};

}  // namespace

const ImageEndpoint* FindImageEndpoint(const std::string& path) {
    for (const ImageEndpoint& endpoint : kImageEndpoints) {
        if (path == endpoint.path) return &endpoint;
    }
    return nullptr;
}

bool ParseImageQuery(const ImageEndpoint& endpoint, const std::string& query,
                     ImageRequest& request) {
    const QueryValues values = SplitValues(query, endpoint.separator, endpoint.shortQuery);
    request = ImageRequest();
    request.userName = Text(query, values.value[0]);
    if (endpoint.sizeFromQuery) {
        request.width = imagequery::LeadingNumber(Text(query, values.value[2]));
        request.height = imagequery::LeadingNumber(Text(query, values.value[3]));
    }
    const std::string password = Text(query, PasswordSpan(endpoint, query));
    request.loginGiven = !request.userName.empty() && !password.empty();
    if (endpoint.password == ImagePassword::Digest) {
        request.digest = ToUpper(password);
        return true;
    }
    return Md5HexDigest(password, request.digest);
}

bool ImageLoginMatches(const ImageEndpoint& endpoint, const std::string& query,
                       const std::string& userName, const std::string& passwordDigest,
                       ImageRequest& request) {
    // Read first, so that a refusal tells whether a login was given. Without
    // a stored login nobody gets the picture; a digest that cannot be
    // computed matches nothing.
    const bool parsed = ParseImageQuery(endpoint, query, request);
    return parsed && !userName.empty() && !passwordDigest.empty() && request.userName == userName &&
           request.digest == passwordDigest;
}

ImageAnswer AnswerImageRequest(const ImageEndpoint& endpoint, const std::string& query,
                               const std::string& userName, const std::string& passwordDigest,
                               const IPictureSource& picture) {
    ImageAnswer answer;
    ImageRequest request;
    if (!ImageLoginMatches(endpoint, query, userName, passwordDigest, request)) {
        answer.status = 401;
        answer.failedLogon = request.loginGiven;
        return answer;
    }
    SnapshotBytes body = CachedSnapshot(picture, endpoint.format, request.width, request.height);
    if (body->empty()) return answer;
    answer.body = std::move(body);
    answer.status = 200;
    return answer;
}
