#pragma once
// The viewer's DTLS certificate against the fingerprint its offer announced:
// without this check anybody on the path could finish the handshake in its
// place and receive the picture.
#include <string>

// The offer's "a=fingerprint" (media or session level), e.g.
// "sha-256 AB:CD:...", or empty when it has none.
std::string OfferFingerprint(const std::string& offerSdp);

// True when the certificate (PEM) has that fingerprint; sha-1, sha-256,
// sha-384 and sha-512 are known.
bool CertificateMatches(const std::string& certificatePem, const std::string& fingerprint);
