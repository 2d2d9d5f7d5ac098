#pragma once
// A small HTTP/1.0 load client: several threads, each keeping one connection
// alive and sending the same request over and over, as fast as answers come.
#include <cstdint>
#include <string>

struct LoadResult {
    std::uint64_t responses = 0;  // complete 200 answers counted in the measured time
    std::uint64_t bodyBytes = 0;
    std::uint64_t failures = 0;    // other statuses, broken or refused connections
    std::uint64_t reconnects = 0;  // answers after which the server closed the connection
    double seconds = 0;
    double PerSecond() const { return seconds > 0 ? responses / seconds : 0; }
};

// A fresh folder under the temporary folder, its name starting with `name`.
std::string MakeTempFolder(const char* name);
// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();

// A connection to 127.0.0.1:port with Nagle's delay off, or -1.
int ConnectLoopback(std::uint16_t port);

// Runs `clients` connections to 127.0.0.1:port, each asking for `target` with
// "Connection: Keep-Alive", for `warmupSeconds` unmeasured and then `seconds`
// measured. With tls every connection speaks TLS, verifying the server.
class LoadTls;
LoadResult RunLoad(std::uint16_t port, const std::string& target, int clients, double seconds,
                   double warmupSeconds, const LoadTls* tls = nullptr);
