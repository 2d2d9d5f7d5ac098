#pragma once
// Reads a browser's SDP offer for what the shared encoder can send it: the
// payload type of an H.264 format a viewer can decode from our stream.
#include <string>

struct H264OfferChoice {
    bool usable = false;
    int payloadType = -1;
    std::string error;  // not usable: why, for the activity log
};

// The encoder makes High profile without B-frames (x264enc's output for the
// settings in H264Encoder), so a High or Constrained High format with
// packetization-mode 1 fits; Baseline and Main decoders are not promised it.
H264OfferChoice ChooseH264Format(const std::string& offerSdp);
