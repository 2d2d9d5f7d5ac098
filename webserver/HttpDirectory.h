#pragma once
// One virtual directory: an alias (the leading part of request paths) served
// from a local folder, by file or by folder listing.
#include <string>

class CHttpClient;

class CHttpDirectory {
public:
    CHttpDirectory() = default;
    virtual ~CHttpDirectory() = default;

    // Answers a request resolved into this directory: a listing for a folder,
    // else the file; a script directory refuses every request with 500.
    virtual void HandleRequest(CHttpClient& client, bool isDirectory);
    virtual void TransmitDirectory(CHttpClient& client);
    virtual void TransmitFile(CHttpClient& client);
    // Directories grant every request; access was decided before.
    virtual bool HandleDirectoryAuthorization(CHttpClient& /*client*/) { return true; }

    // Stores the alias with backslashes as separators and on both ends:
    // "/" -> "\", "images" and "/images" -> "\images\", "/a/b" -> "\a/b\";
    // a text holding a backslash is kept as it is.
    void SetAlias(const std::string& alias);
    const std::string& GetAlias() const { return m_sAlias; }
    void SetDirectory(const std::string& directory) { m_sDirectory = directory; }
    const std::string& GetDirectory() const { return m_sDirectory; }
    // The folder with a "/" at its end: every local path of this directory
    // begins with it.
    std::string LocalFolder() const;
    // The part of a local path of this directory below its folder ("" for
    // the folder itself), which the files are opened by so that no link
    // leads out of the folder.
    std::string PathBelowFolder(const std::string& localPath) const;
    void SetDefaultFile(const std::string& file) { m_sDefaultFile = file; }
    const std::string& GetDefaultFile() const { return m_sDefaultFile; }
    void SetDirectoryListing(bool listing) { m_bDirectoryListing = listing; }
    bool GetDirectoryListing() const { return m_bDirectoryListing; }
    void SetScript(bool script) { m_bScript = script; }
    bool GetScript() const { return m_bScript; }
    void SetWritable(bool writable) { m_bWritable = writable; }
    bool GetWritable() const { return m_bWritable; }

private:
    std::string m_sAlias;
    std::string m_sDirectory;
    std::string m_sDefaultFile;
    bool m_bDirectoryListing = false;
    bool m_bScript = false;
    bool m_bWritable = false;
};
