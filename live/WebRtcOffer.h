#pragma once
// Reads a browser's SDP offer for what the shared encoder can send it: the
// payload type of an H.264 format a viewer can decode from our stream.
#include <string>

struct H264OfferChoice {
    bool usable = false;
    int payloadType = -1;
    // Not usable: why, in one line for the person at the browser (it is the
    // refusal's body) and the activity log. Never quotes the offer.
    std::string error;
};

// The encoder makes Main profile without B-frames, progressive, sent with
// packetization-mode 1 (H264Encoder, the payloaders): a Main, High or
// Constrained High format with packetization-mode 1, at a dynamic payload
// type, fits; the first such in the offer's order is chosen.
H264OfferChoice ChooseH264Format(const std::string& offerSdp);
