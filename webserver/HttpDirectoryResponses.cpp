// What a directory sends: folder listings and files.
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <optional>

#include "FileCache.h"
#include "Format.h"
#include "HttpClient.h"
#include "HttpDirectory.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "LocalFiles.h"
#include "MimeMap.h"
#include "PendingAnswer.h"
#include "Resources.h"
#include "ResponseHeader.h"

namespace {

constexpr int kListingHeadString = 102;
constexpr int kListingTailString = 103;
constexpr std::size_t kDateFieldMax = 19;

// The system default locale's short date or time form of a UTC time; empty
// when it does not fit the column.
std::string LocaleDateField(std::time_t utc, nl_item form) {
    locale_t system = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (system == static_cast<locale_t>(0)) system = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::tm parts{};
    gmtime_r(&utc, &parts);
    char text[kDateFieldMax + 1] = {};
    std::size_t length = strftime_l(text, sizeof text, nl_langinfo_l(form, system), &parts, system);
    freelocale(system);
    return std::string(text, length);
}

// The request path as a link: every component percent-encoded, slashes kept.
std::string LinkForm(const std::string& url) {
    std::string link;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = url.find('/', start);
        link += UrlEncode(url.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos) break;
        link += '/';
        start = slash + 1;
    }
    return link;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// A file the cache would keep is read whole and kept; null when it is not
// (too large, just written, or changed while it was read): it is sent from
// the file.
CFileCache::Bytes ReadToKeep(CFileCache& cache, CLocalFile& file, const LocalFileInfo& info,
                             const std::string& path) {
    if (!cache.Keeps(info.version)) return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    if (!file.ReadWhole(bytes.get())) return nullptr;
    cache.Keep(path, info.version, bytes);
    return bytes;
}

// The kept copies were read as the program itself, and a copy serves only a
// request that could have opened the file: one whose files are opened as the
// program too (the look at the path, taken as the same identity, stands for
// the open it saves). A logged-on account reads the file itself; its logon
// costs far more than the open anyway.
CFileCache* KeptCopiesFor(CHttpClient& client) {
    return client.Request().LoggedOn ? nullptr : &client.GetServer()->GetFileCache();
}

}  // namespace

void CHttpDirectory::HandleRequest(CHttpClient& client, bool isDirectory) {
    if (!HandleDirectoryAuthorization(client)) return;
    if (m_bScript) {
        client.GetServer()->OnError(StringFormat(
            "CHttpDirectory::HandleDirectoryAuthorization, Directory is a script directory but "
            "ISAPI and / or CGI is not supported in this configuration, All requests for this "
            "directory will fail!!, %s",
            m_sAlias.c_str()));
        client.ReturnErrorMessage(500);
        return;
    }
    if (isDirectory) {
        TransmitDirectory(client);
    } else {
        TransmitFile(client);
    }
}

void CHttpDirectory::TransmitDirectory(CHttpClient& client) {
    CClientRequest& request = client.Request();
    std::vector<LocalFolderEntry> entries;
    bool shortOfResources = false;
    if (!ListLocalFolder(LocalFolder(), PathBelowFolder(request.LocalPath), &entries,
                         &shortOfResources)) {
        client.ReturnErrorMessage(shortOfResources ? 503 : 500);
        return;
    }
    const std::string& url = request.Path;
    std::string linkBase = LinkForm(url);
    if (linkBase.empty() || (linkBase.back() != '/' && linkBase.back() != '\\')) linkBase += '/';

    // Names and the URL are outside input: escaped wherever they become page text.
    std::string body = g_Resources.LoadString(kListingHeadString);
    body += "<table>\r\n";
    std::optional<std::time_t> newest;
    for (const LocalFolderEntry& entry : entries) {
        newest = std::max(newest.value_or(entry.info.lastWrite), entry.info.lastWrite);
        const uint64_t kilobytes = entry.info.isFolder ? 0 : (entry.info.size + 1023) / 1024;
        body += StringFormat(
            "<tr>\r\n<td><a href=%s>%s</a></td><td>%lluKB</td><td>%s</td><td>%s</td>\r\n</tr>",
            (linkBase + UrlEncode(entry.name)).c_str(), HtmlEscape(entry.name).c_str(),
            static_cast<unsigned long long>(kilobytes),
            LocaleDateField(entry.info.lastWrite, D_FMT).c_str(),
            LocaleDateField(entry.info.lastWrite, T_FMT).c_str());
    }
    body += "</table>\r\n";
    body += g_Resources.LoadString(kListingTailString);
    ReplaceAll(body, "%1", HtmlEscape(url));

    const CHttpServerConfig& settings = client.Settings();
    CResponseHeader header;
    client.AddCommonHeader(header, 200, CurrentSystemTime());
    if (newest) header.AddLastModified(ToSystemTime(*newest));
    if (client.KeepConnection()) header.AddKeepAlive();
    header.AddContentLength(static_cast<long>(body.size()));
    header.AddContentType("text/html");
    client.TransmitBuffer(client.Socket(), header, body.data(), body.size(),
                          static_cast<unsigned>(settings.WritableTimeout));
    client.PostLog(200, static_cast<long>(body.size()));
}

void CHttpDirectory::TransmitFile(CHttpClient& client) {
    CClientRequest& request = client.Request();
    const CHttpServerConfig& settings = client.Settings();
    CFileCache* cache = KeptCopiesFor(client);
    const std::string below = PathBelowFolder(request.LocalPath);
    // The look the path's resolution took at the file tells whether a kept
    // copy is still the file.
    LocalFileInfo seen;
    if (request.LocalInfo) {
        seen = *request.LocalInfo;
    } else if (!GetLocalFileInfoBelow(LocalFolder(), below, &seen)) {
        client.ReturnErrorMessage(404);
        return;
    }
    // Out of descriptors or memory says nothing of the file: try again later.
    if (seen.unknown) {
        client.ReturnErrorMessage(503);
        return;
    }
    CFileCache::Bytes bytes = cache && seen.exists && !seen.isFolder
                                  ? cache->Find(request.LocalPath, seen.version)
                                  : nullptr;
    CLocalFile file;
    LocalFileInfo info = seen;
    bool timeRead = true;
    if (!bytes) {
        if (!file.Open(LocalFolder(), below)) {
            if (file.ShortOfResources()) {
                client.ReturnErrorMessage(503);
            } else if (file.AccessDenied() && !GetLocalFileInfo(request.LocalPath).isFolder &&
                (settings.AllowBasicAuthentication || settings.AllowNTLMAuthentication)) {
                client.ReturnAuthenticationRequest(request.Path);
            } else {
                client.ReturnErrorMessage(404);
            }
            return;
        }
        timeRead = file.GetInfo(&info);
        if (cache) bytes = ReadToKeep(*cache, file, info, request.LocalPath);
    }
    const SystemTime now = CurrentSystemTime();
    const std::time_t nowSeconds = FromSystemTime(now);
    // A file time in the future is shown as now.
    const std::time_t fileTime =
        timeRead && info.lastWrite <= nowSeconds ? info.lastWrite : nowSeconds;
    const unsigned timeout = static_cast<unsigned>(settings.WritableTimeout);

    CResponseHeader header;
    if (request.Method == kMethodGet && timeRead && request.HasIfModifiedSince &&
        fileTime <= FromSystemTime(request.IfModifiedSince)) {
        client.AddCommonHeader(header, 304, now);
        if (settings.AutoExpire) header.AddExpires(ToSystemTime(fileTime));
        if (client.KeepConnection()) header.AddKeepAlive();
        header.AddLastModified(ToSystemTime(fileTime));
        header.AddContentLength(0);
        header.AddContentType("text/html");
        header.Send(client.Socket(), timeout);
        client.PostLog(304, 0);
        return;
    }

    const auto size = static_cast<uint32_t>(info.size);
    if (request.Version > kVersion09) {
        client.AddCommonHeader(header, 200, now);
        if (settings.AutoExpire) header.AddExpires(ToSystemTime(fileTime));
        if (client.KeepConnection()) header.AddKeepAlive();
        if (timeRead) header.AddLastModified(ToSystemTime(fileTime));
        header.AddContentLength(static_cast<long>(size));
        header.AddContentType(settings.MimeMap ? settings.MimeMap->GetMimeType(request.LocalPath)
                                               : std::string("application/octet-stream"));
        if (request.Method == kMethodHead) {
            header.Send(client.Socket(), timeout);
        } else if (bytes) {
            client.TransmitFile(client.Socket(), header, bytes, timeout);
        } else {
            client.TransmitFile(client.Socket(), header, file, size, timeout);
        }
    } else if (request.Method != kMethodHead) {
        // An HTTP/0.9 client gets the bare file, at the length the log line names.
        std::unique_ptr<CPendingAnswer> answer = client.NewAnswer();
        if (bytes) {
            answer->AddBytes(bytes->data(), bytes->size(), bytes);
        } else {
            answer->AddFile(std::move(file), 0, size);
        }
        client.SendAnswer(client.Socket(), std::move(answer),
                          "CHttpDirectory::TransmitFile, Failed to send to socket, Error:%d");
    }
    client.PostLog(200, static_cast<long>(size));
}
