#pragma once
// nginx as the reference server of the load benchmark (and as the reverse
// proxy of the tests): started on 127.0.0.1 with a configuration of its own in
// a temporary folder, never as the system's service, and stopped by the
// destructor.
#include <sys/types.h>

#include <cstdint>
#include <string>

class NginxReference {
public:
    // `folder` receives the configuration, logs and pid file; files are
    // served from `folder`/www.
    NginxReference(std::string folder, std::uint16_t port, int workers);
    ~NginxReference();
    NginxReference(const NginxReference&) = delete;
    NginxReference& operator=(const NginxReference&) = delete;

    // False (with the reason in Error()) when nginx is missing or does not
    // come up within a few seconds.
    bool Start();
    // Serves over TLS with this PEM certificate and key; before Start.
    void UseTls(const std::string& certificate, const std::string& key) {
        m_certificate = certificate;
        m_key = key;
    }
    // Starts with the given server blocks (which must listen on 127.0.0.1:port)
    // inside the http block instead of the file server.
    bool StartWithSite(const std::string& site);
    const std::string& Error() const { return m_error; }
    // The master process, whose children are the workers; -1 when not running.
    pid_t MasterPid() const { return m_pid; }
    std::string WwwFolder() const { return m_folder + "/www"; }

private:
    std::string m_folder;
    std::uint16_t m_port;
    int m_workers;
    pid_t m_pid = -1;
    std::string m_error;
    std::string m_certificate, m_key;  // empty: plain HTTP
};
