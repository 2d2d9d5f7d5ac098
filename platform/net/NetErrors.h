#pragma once
// Socket error numbers. The server reports the numbers its users know from
// the original platform (10022 invalid argument, 10035 would block, ...); the
// causes that have such a number are mapped from errno, every other errno
// value is reported as it is.
#include <string>

constexpr int kWsaEintr = 10004;
constexpr int kWsaEbadf = 10009;
constexpr int kWsaEacces = 10013;
constexpr int kWsaEfault = 10014;
constexpr int kWsaEinval = 10022;
constexpr int kWsaEmfile = 10024;
constexpr int kWsaEwouldblock = 10035;
constexpr int kWsaEinprogress = 10036;
constexpr int kWsaEnotsock = 10038;
constexpr int kWsaEopnotsupp = 10045;
constexpr int kWsaEafnosupport = 10047;
constexpr int kWsaEaddrinuse = 10048;
constexpr int kWsaEaddrnotavail = 10049;
constexpr int kWsaEnetdown = 10050;
constexpr int kWsaEnetunreach = 10051;
constexpr int kWsaEconnaborted = 10053;
constexpr int kWsaEconnreset = 10054;
constexpr int kWsaEnobufs = 10055;
constexpr int kWsaEisconn = 10056;
constexpr int kWsaEnotconn = 10057;
constexpr int kWsaEshutdown = 10058;
constexpr int kWsaEtimedout = 10060;
constexpr int kWsaEconnrefused = 10061;
constexpr int kWsaEhostunreach = 10065;

int ErrnoToSocketError(int errnoValue);
// Whether the error says the process or the system has no descriptor or
// buffer left for a new socket: waiting frees them, retrying at once does not.
bool NetIsOutOfDescriptors(int socketError);
// The calling thread's last socket error (from errno).
int NetLastError();
// The system's text for a socket error number; false and "" when it has none.
bool NetErrorText(int socketError, std::string* text);
