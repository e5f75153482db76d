// The result record of the transport layer's operations.
#pragma once

#include <cstdint>

enum class STPErrorCode : int32_t {
    Success = 0,
    Failed = 1,  // input, output or state error
    Usage = 3,
    PeerClosed = 5,
    Timeout = 7,
    Unsupported = 8,  // the peer does not receive this message
};

struct STPError {
    const char* text = "";  // a constant; never owned
    STPErrorCode code = STPErrorCode::Success;

    bool failed() const { return code != STPErrorCode::Success; }
};

// Fills an error record that the caller may have left out.
inline void report_to(STPError* record, const STPError& result) {
    if (record) *record = result;
}
