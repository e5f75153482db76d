// A host that keeps the service waiting while it sends further requests, each of which makes a host
// call of its own once it is let through. It costs the transport as much as a host can make it
// spend on requests that have to wait.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

// While the service waits for the reply to the host call of a first request, the host sends
// `count` requests, each of a conversation of its own and bound to it, so that they have to wait.
// Each, once let through, makes a host call with strict nesting, which the host answers at its
// next turn. Gives the numbers of the requests (the first is 0) in the order in which they ran,
// or nothing when a host call failed.
std::vector<uint32_t> chain_held_back_requests(uint32_t count);

}  // namespace test
