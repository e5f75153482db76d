// The flash service: answers the FlashDriver requests with the JEDEC driver.
#pragma once

#include <cstdint>

#include "services/flash/interface/flashdriver_server.h"
#include "services/host/service_factory.h"

class JEDECFlash_Server : public FlashDriver_Server {
public:
    JEDECFlash_Server(STPTransport* transport, RN local, RN remote)
        : FlashDriver_Server(transport, local, remote) {}

    void msg_detect(gadr base, uint64_t bi, bool& detected, bool& algorithms_selected,
                    bool& geometry_selected, const char* option) override;
    void msg_get_detect_rank(uint32_t& rank) override;
    void msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set, Einfo& error) override;
    void msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                              bool& done) override;
    void msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr, gadr buf_end_addr,
                           gadr flash_start_addr, bool einfo_set, Einfo& error) override;
    void msg_program_direct(uint64_t bi, int32_t block, const U8Array& buffer, gadr start_addr,
                            bool einfo_set, Einfo& error) override;
    void msg_verify(uint64_t bi, int32_t block, const U8Array& buffer, bool einfo_set, Einfo& error,
                    bool& good) override;
    void msg_reset(uint64_t bi, int32_t block, bool einfo_set, Einfo& error) override;
    void msg_asynchronous_erase(uint64_t bi, bool& async) override;
    void msg_driver_valid(uint64_t bi, const U32Array& arch_words, bool& valid,
                          HookText& err_msg) override;
    void msg_get_flash_type(uint64_t bi, uint32_t& ftype) override;
    void msg_driver_version(uint64_t bi, HookText& str, int32_t size, bool einfo_set,
                            Einfo& error) override;
    void msg_find_chip_in_db(uint64_t ti, int32_t bank, bool& device_detected, bool algorithms_in,
                             bool geometry_in, bool& algorithms_selected, bool& geometry_selected,
                             const char* userdir, const char* sitedir,
                             const char* sitedefaultdir) override;
    void msg_get_agent_size(uint64_t bi, uint32_t& size) override;
    void msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                       uint64_t& crc) override;
    void msg_read_array(uint64_t bi, gadr address, int32_t size, U8Array& data, bool einfo_set,
                        Einfo& error) override;
    void msg_block_erased(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                          bool& erased) override;
    void msg_blank_map(uint64_t bi, int32_t block, int32_t page_bytes, U8Array& map,
                       int32_t map_bytes, bool einfo_set, Einfo& error) override;
};

class JEDECFlash_ServiceFactory : public ServiceFactory {
public:
    JEDECFlash_ServiceFactory();

    Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) override;
};

// The server whose request the driver is working on, and through which its host calls go. Null
// outside a request.
extern constinit JEDECFlash_Server* current_server;

// Builds and registers the library's one factory.
void init_jedec_service_factory();
