// RTSPS with the web server's made certificate, checked by a client that
// trusts only that certificate's file and refuses a server another CA made.
#include <cstdio>

#include "RtspFixture.h"
#include "Tls.h"

namespace {

// The RTSPS client runs apart, as a player would: 0 when a picture came.
int RtspsClientExit(const std::string& url, const std::string& caFile, std::string* output) {
    ChildProcess client({LH_BINARY_DIR "/bin/live_rtsps_client", url, caFile, "viewer", "secret"},
                        TempPath("rtsps_client.txt"));
    if (!client.WaitFor(30s)) return -1;
    *output = client.Output();
    return client.ExitCode();
}

}  // namespace

TEST_F(RtspServerTest, RtspsIsVerifiedAgainstTheMadeCertificate) {
    const std::string certificate = TempPath("rtsps.crt"), key = TempPath("rtsps.key");
    const std::string otherCertificate = TempPath("other.crt"), otherKey = TempPath("other.key");
    std::string error;
    ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {}, {"127.0.0.1"}, &error)) << error;
    ASSERT_TRUE(TlsMakeSelfSigned(otherCertificate, otherKey, {}, {"127.0.0.1"}, &error)) << error;
    RtspServerSettings settings = Settings();
    settings.certificateFile = certificate;
    settings.keyFile = key;
    Start(settings);

    std::string output;
    EXPECT_EQ(RtspsClientExit(Url("", "rtsps"), certificate, &output), 0) << output;
    // The same client does not trust a server whose certificate another CA made.
    EXPECT_EQ(RtspsClientExit(Url("", "rtsps"), otherCertificate, &output), 1) << output;
    for (const std::string& file : {certificate, key, otherCertificate, otherKey})
        std::remove(file.c_str());
}
