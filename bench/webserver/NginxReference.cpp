/*
 * Runs a private nginx as a child process for as long as the object lives. Start builds a
 * file-serving server block, with TLS lines if a certificate was set, and passes it to
 * StartWithSite, which writes the configuration, spawns nginx and polls the port until it answers.
 * The process id ties the steps together: it is positive only while there is a child left to reap,
 * and the destructor relies on that.
 */
#include "NginxReference.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* const kNginxCandidates[] = {"/usr/sbin/nginx", "/usr/bin/nginx"};

// A completed TCP connect is the sign of readiness; no request is sent, and the probe connection
// is closed at once.
bool Accepts(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

NginxReference::NginxReference(std::string folder, std::uint16_t port, int workers)
    : m_folder(std::move(folder)), m_port(port), m_workers(workers) {}

NginxReference::~NginxReference() {
    // Needed before kill, where -1 would signal every process this user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGQUIT);  // graceful: the master ends its workers first
    int status;
    // Waits up to 200 x 10 ms, about 2 s, for the graceful end. If the loop reaps the child, the
    // waitpid below returns -1 rather than 0, so SIGKILL is sent only to a child still running.
    for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
}

bool NginxReference::Start() {
    std::ostringstream site;
    site << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << (m_certificate.empty() ? "" : " ssl") << ";\n"
         << "    root " << WwwFolder() << ";\n";
    if (!m_certificate.empty()) {
        site << "    ssl_certificate " << m_certificate << ";\n"
             << "    ssl_certificate_key " << m_key << ";\n"
             << "    ssl_protocols TLSv1.2 TLSv1.3;\n";
    }
    site << "  }\n";
    return StartWithSite(site.str());
}

bool NginxReference::StartWithSite(const std::string& site) {
    std::string binary;
    for (const char* candidate : kNginxCandidates) {
        // The loop doesn't stop at a match, so the last executable candidate wins.
        if (access(candidate, X_OK) == 0) binary = candidate;
    }
    if (binary.empty()) {
        m_error = "nginx is not installed (Debian package nginx)";
        return false;
    }
    std::filesystem::create_directories(WwwFolder());
    std::filesystem::create_directories(m_folder + "/temp");
    // The workers drop to an unprivileged user when started as root: they
    // must be able to read the served files.
    for (const std::string& path : {m_folder, WwwFolder()}) chmod(path.c_str(), 0755);

    const std::string config = m_folder + "/nginx.conf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before nginx reads it.
    std::ofstream(config) << "worker_processes " << m_workers << ";\n"
                          << "pid " << m_folder << "/nginx.pid;\n"
                          << "error_log " << m_folder << "/error.log warn;\n"
                          << "events { worker_connections 1024; }\n"
                          << "http {\n"
                          // Our server writes a log item per answer: so does the reference.
                          << "  access_log " << m_folder << "/access.log;\n"
                          << "  types { image/jpeg jpg; }\n"
                          << "  default_type application/octet-stream;\n"
                          << "  client_body_temp_path " << m_folder << "/temp/body;\n"
                          << "  proxy_temp_path " << m_folder << "/temp/proxy;\n"
                          << "  fastcgi_temp_path " << m_folder << "/temp/fastcgi;\n"
                          << "  keepalive_requests 1000000;\n"
                          << "  keepalive_timeout 30s;\n"
                          << "  sendfile on;\n"
                          << site << "}\n";

    const std::string errorLog = m_folder + "/error.log";
    // "daemon off;" keeps the master in the spawned process, so m_pid stays valid for waiting and
    // signalling. The argv pointers below point into these strings, which therefore must not
    // change before the spawn.
    std::vector<std::string> arguments = {binary, "-e",   errorLog, "-p",         m_folder + "/",
                                          "-c",   config, "-g",     "daemon off;"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        m_error = "nginx could not be started";
        return false;
    }
    // Up to 300 tries with 10 ms pauses, about 3 s.
    for (int i = 0; i < 300; ++i) {
        if (Accepts(m_port)) return true;
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is already reaped here; its id could be reused, so the destructor must not
            // signal it.
            m_pid = -1;
            m_error = "nginx ended at start; see " + errorLog;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // m_pid stays set after this time-out, so the destructor still stops the process.
    m_error = "nginx does not accept connections on 127.0.0.1:" + std::to_string(m_port);
    return false;
}
