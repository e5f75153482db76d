/*
 * Hashes the RFC 1321 test messages through the init, update and final calls and compares the
 * digests in hexadecimal. Each message is fed in two parts, so the running state must carry over
 * between updates.
 */
#include "shared/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Md5, MatchesTheRfc1321SuiteHoweverTheMessageIsCut) {
    const std::pair<std::string, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, expected] : suite) {
        const auto size = static_cast<uint32_t>(message.size());
        // The cut runs from 0 to the full size, so either part may be empty. The 80-byte message
        // also spans more than one 64-byte block, with cuts on both sides of the boundary.
        for (uint32_t cut = 0; cut <= size; ++cut) {
            Md5Context context;
            md5_init(&context);
            md5_update(&context, message.data(), cut);
            md5_update(&context, message.data() + cut, size - cut);
            uint8_t digest[kMd5DigestSize];
            md5_final(digest, &context);

            std::string hex;
            for (const uint8_t byte : digest) {
                // The high half of the byte comes first: 0xd4 becomes "d4".
                hex += {"0123456789abcdef"[byte / 16], "0123456789abcdef"[byte % 16]};
            }
            ASSERT_EQ(hex, expected) << message << " cut at " << cut;
            const char zeros[sizeof context] = {};
            // md5_final must leave the context zeroed, so no trace of the message stays in it.
            ASSERT_EQ(std::memcmp(&context, zeros, sizeof context), 0);
        }
    }
}

}  // namespace
