// What the HTTPS port agrees to, seen by OpenSSL's own client: only key
// exchanges that cost the server little, only authenticated ciphers with
// forward secrecy, a made certificate no longer valid than browsers accept,
// and settings problems named where the user looks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>

#include "ProgramFolder.h"

namespace {

using namespace lhtest;

class TlsOfferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Have("openssl")) << "openssl is missing: scripts/install-deps --tests installs it";
        program.Set("TLS", "Enable", "1");
    }
    // Whether a handshake with these client options completes.
    bool Handshakes(const std::string& options, std::string* output) {
        int status = -1;
        *output =
            RunCommand("openssl s_client -connect 127.0.0.1:" + std::to_string(program.Port()) +
                           " " + options + " -brief </dev/null 2>&1",
                       &status);
        return status == 0;
    }

    ProgramFolder program;
};

TEST_F(TlsOfferTest, OnlyCheapKeyExchangesAndAeadSuitesWithForwardSecrecy) {
    ASSERT_TRUE(program.Start());
    struct Case {
        const char* options;
        bool accepted;
    };
    const Case cases[] = {
        // A hello offering only a finite-field group makes the server do a
        // slow exponentiation per handshake; such a hello is refused.
        {"-tls1_3 -groups ffdhe8192", false},
        {"-tls1_3 -groups ffdhe2048", false},
        {"-tls1_3", true},
        {"-tls1_3 -groups X25519", true},
        {"-tls1_3 -groups P-256", true},
        {"-tls1_3 -groups P-384", true},
        {"-tls1_2", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA", false},     // CBC with SHA-1
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA256", false},  // CBC
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-SHA384", false},  // CBC
        {"-tls1_2 -groups ffdhe2048:ffdhe8192", false},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Handshakes(c.options, &output), c.accepted) << c.options << "\n" << output;
    }
    // The refusals cost nothing lasting: a default client is still served.
    std::string output;
    EXPECT_TRUE(Handshakes("", &output)) << output;
}

time_t CertificateTime(const std::string& certificate, const char* which) {
    int status = -1;
    const std::string line =
        RunCommand("openssl x509 -noout " + std::string(which) + " -in " + certificate, &status);
    struct tm parsed {};
    const char* text = line.c_str() + line.find('=') + 1;
    if (status != 0 || strptime(text, "%b %d %H:%M:%S %Y GMT", &parsed) == nullptr) return 0;
    return timegm(&parsed);
}

TEST_F(TlsOfferTest, TheMadeCertificateIsValidForNoMoreThan825DaysInAll) {
    ASSERT_TRUE(program.Start());
    const time_t notBefore = CertificateTime(program.Certificate(), "-startdate");
    const time_t notAfter = CertificateTime(program.Certificate(), "-enddate");
    ASSERT_GT(notBefore, 0);
    ASSERT_GT(notAfter, notBefore);
    EXPECT_LE(notAfter - notBefore, 825L * 24 * 60 * 60);
    // Back-dated, for a client whose clock is a little behind.
    EXPECT_LT(notBefore, time(nullptr) - 30 * 60);
    EXPECT_GT(notAfter - notBefore, 824L * 24 * 60 * 60);
}

TEST_F(TlsOfferTest, AKeyOthersMayReadIsNamedAtStartAndStillUsed) {
    ASSERT_TRUE(program.Start());
    program.Stop();
    const std::string warning =
        "The private key " + program.Key() + " may be read by other users of this machine";
    EXPECT_EQ(CountContaining(program.Log().Entries(), warning), 0);
    for (const mode_t mode : {0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(program.Key().c_str(), mode), 0);
        testing::internal::CaptureStderr();
        const bool started = program.Start();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
        EXPECT_NE(said.find(warning), std::string::npos) << said;
        std::string output;
        EXPECT_TRUE(Handshakes("", &output)) << output;
        program.Stop();
    }
    EXPECT_EQ(CountContaining(program.Log().Entries(), warning), 2);
}

TEST_F(TlsOfferTest, AMissingCertificateOrKeyFailsTheStartNamingTheFileAndWhy) {
    // Make the pair, then take one of them away.
    ASSERT_TRUE(program.Start());
    program.Stop();
    const std::string certificate = program.Certificate() + ".kept";
    const std::string key = program.Key() + ".kept";
    ASSERT_EQ(rename(program.Certificate().c_str(), certificate.c_str()), 0);
    ASSERT_EQ(rename(program.Key().c_str(), key.c_str()), 0);
    struct Case {
        bool withCertificate;
        std::string named;
    };
    const Case cases[] = {
        {true, "the private key " + program.Key()},
        {false, "the certificate " + program.Certificate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::remove(program.Certificate().c_str());
        std::remove(program.Key().c_str());
        std::ifstream from(c.withCertificate ? certificate : key, std::ios::binary);
        std::ofstream(c.withCertificate ? program.Certificate() : program.Key(), std::ios::binary)
            << from.rdbuf();
        const std::string expected =
            "Failed to set up TLS: " + c.named + " cannot be used: No such file or directory\n";
        testing::internal::CaptureStderr();
        const bool started = program.Start();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(started);
        EXPECT_NE(said.find(expected), std::string::npos) << said;
        EXPECT_TRUE(program.Log().Contains(expected));
        program.Stop();
    }
}

}  // namespace
