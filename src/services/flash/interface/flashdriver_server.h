// The server's end of the FlashDriver interface: a handler for each request of the host, and a
// stub for each call back into the host.
#pragma once

#include <cstdint>

#include "services/flash/interface/flashdriver_host_call.h"
#include "services/flash/interface/flashdriver_records.h"
#include "services/host/service_factory.h"
#include "shared/stp_transport/stp_specclass.h"

class FlashDriver_server_Impl : public STPSpecClass {
public:
    using U8Array = FlashDriver_u8_array;
    using U16Array = FlashDriver_u16_array;
    using U32Array = FlashDriver_u32_array;
    using Einfo = FlashDriver_einfo;

    RN getDefaultLocalRN() override { return kServerRN; }
    RN getDefaultRemoteRN() override { return kHostRN; }
    // Ignores a request that is not in the table.
    void handleAsciiMessage(STPMessage& request, STPMessage* reply, int32_t index) override;

    // A handler takes the fields in the order of the format. Outputs, the references that are not
    // const, start as 0, null or empty; so do inputs that the request lacks.
    virtual void msg_detect(gadr base, uint64_t bi, bool& detected, bool& algorithms_selected,
                            bool& geometry_selected, const char* option) = 0;
    virtual void msg_get_detect_rank(uint32_t& rank) = 0;
    virtual void msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set,
                                       Einfo& error) = 0;
    virtual void msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                                      bool& done) = 0;
    virtual void msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr,
                                   gadr buf_end_addr, gadr flash_start_addr, bool einfo_set,
                                   Einfo& error) = 0;
    virtual void msg_program_direct(uint64_t bi, int32_t block, const U8Array& buffer,
                                    gadr start_addr, bool einfo_set, Einfo& error) = 0;
    virtual void msg_verify(uint64_t bi, int32_t block, const U8Array& buffer, bool einfo_set,
                            Einfo& error, bool& good) = 0;
    virtual void msg_reset(uint64_t bi, int32_t block, bool einfo_set, Einfo& error) = 0;
    virtual void msg_asynchronous_erase(uint64_t bi, bool& async) = 0;
    virtual void msg_driver_valid(uint64_t bi, const U32Array& arch_words, bool& valid,
                                  HookText& err_msg) = 0;
    virtual void msg_get_flash_type(uint64_t bi, uint32_t& ftype) = 0;
    virtual void msg_driver_version(uint64_t bi, HookText& str, int32_t size, bool einfo_set,
                                    Einfo& error) = 0;
    virtual void msg_find_chip_in_db(uint64_t ti, int32_t bank, bool& device_detected,
                                     bool algorithms_in, bool geometry_in,
                                     bool& algorithms_selected, bool& geometry_selected,
                                     const char* userdir, const char* sitedir,
                                     const char* sitedefaultdir) = 0;
    virtual void msg_get_agent_size(uint64_t bi, uint32_t& size) = 0;
    virtual void msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                               uint64_t& crc) = 0;
    virtual void msg_read_array(uint64_t bi, gadr address, int32_t size, U8Array& data,
                                bool einfo_set, Einfo& error) = 0;
    virtual void msg_block_erased(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                                  bool& erased) = 0;
    virtual void msg_blank_map(uint64_t bi, int32_t block, int32_t page_bytes, U8Array& map,
                               int32_t map_bytes, bool einfo_set, Einfo& error) = 0;

    // The stubs, called like methods. The fields' names are in kFlashHostCalls.
    HostCall<"bank_clear", uint64_t> send_bank_clear{*this};
    HostCall<"block_erase_elapsed_s", uint64_t, int32_t, int32_t*> send_block_erase_elapsed_s{
        *this};
    HostCall<"block_touched", uint64_t, int32_t, bool*> send_block_touched{*this};
    HostCall<"f2_block_address", uint64_t, int32_t, gadr*> send_f2_block_address{*this};
    HostCall<"f2_block_count", uint64_t, uint16_t*> send_f2_block_count{*this};
    HostCall<"f2_block_offset", uint64_t, int32_t, uint32_t*> send_f2_block_offset{*this};
    HostCall<"f2_block_size", uint64_t, int32_t, uint32_t*> send_f2_block_size{*this};
    HostCall<"f2_block_valid", uint64_t, int32_t, bool*> send_f2_block_valid{*this};
    HostCall<"f2_device_size", uint64_t, uint32_t*> send_f2_device_size{*this};
    HostCall<"get_agent_start_addr", uint64_t, gadr*> send_get_agent_start_addr{*this};
    HostCall<"get_arch_info", uint64_t, U32Array*> send_get_arch_info{*this};
    HostCall<"get_base_address", uint64_t, gadr*> send_get_base_address{*this};
    HostCall<"get_bi", uint64_t, int32_t, uint64_t*> send_get_bi{*this};
    HostCall<"get_blank_map", uint64_t, int32_t, U8Array*, uint32_t*> send_get_blank_map{*this};
    HostCall<"get_block_alignment", uint64_t, int32_t*> send_get_block_alignment{*this};
    HostCall<"get_block_buffer", uint64_t, int32_t, U8Array*, uint32_t*> send_get_block_buffer{
        *this};
    HostCall<"get_block_erase_timeout_s", uint64_t, int32_t*> send_get_block_erase_timeout_s{*this};
    HostCall<"get_chip_bits", uint64_t, int32_t*> send_get_chip_bits{*this};
    HostCall<"get_cpu_string", uint64_t, HookText*> send_get_cpu_string{*this};
    HostCall<"get_device_bits", uint64_t, int32_t*> send_get_device_bits{*this};
    HostCall<"get_page_bytes", uint64_t, int32_t, uint32_t*> send_get_page_bytes{*this};
    HostCall<"get_target_ram_bytes", uint64_t, uint32_t*> send_get_target_ram_bytes{*this};
    HostCall<"get_ti", uint64_t, uint64_t*> send_get_ti{*this};
    HostCall<"get_timed_block", uint64_t, int32_t*> send_get_timed_block{*this};
    HostCall<"is_bank_setup", uint64_t, bool*> send_is_bank_setup{*this};
    HostCall<"is_big_endian", uint64_t, bool*> send_is_big_endian{*this};
    HostCall<"is_shadow_bank", uint64_t, bool*> send_is_shadow_bank{*this};
    HostCall<"log_message", uint64_t, const char*> send_log_message{*this};
    HostCall<"mark_bank_setup", uint64_t> send_mark_bank_setup{*this};
    HostCall<"print_string", uint64_t, int32_t, const char*, bool, bool> send_print_string{*this};
    HostCall<"set_arch_info", uint64_t, U32Array> send_set_arch_info{*this};
    HostCall<"set_big_endian", uint64_t, bool> send_set_big_endian{*this};
    HostCall<"set_block_buffer", uint64_t, int32_t, U8Array, uint32_t*> send_set_block_buffer{
        *this};
    HostCall<"set_block_erase_timeout_s", uint64_t, int32_t> send_set_block_erase_timeout_s{*this};
    HostCall<"set_device_ports", uint64_t, int32_t, int32_t> send_set_device_ports{*this};
    HostCall<"set_ebr", uint64_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, uint32_t>
        send_set_ebr{*this};
    HostCall<"set_erased_val", uint64_t, uint32_t> send_set_erased_val{*this};
    HostCall<"set_status_message", const char*> send_set_status_message{*this};
    HostCall<"start_block_timer", uint64_t, int32_t> send_start_block_timer{*this};
    HostCall<"svc_flash_version", int32_t*> send_svc_flash_version{*this};
    HostCall<"target_clear_bp", uint64_t, uint32_t> send_target_clear_bp{*this};
    HostCall<"target_pad_addr32", uint64_t, uint32_t, gadr*> send_target_pad_addr32{*this};
    HostCall<"target_ptr_bits", uint64_t, bool, Einfo*, int32_t*> send_target_ptr_bits{*this};
    HostCall<"target_read", uint64_t, gadr, uint8_t, bool, Einfo*, uint64_t*> send_target_read{
        *this};
    HostCall<"target_readarray8", uint64_t, gadr, uint32_t, U8Array*, bool, Einfo*>
        send_target_readarray8{*this};
    HostCall<"target_regread", uint64_t, const char*, bool, Einfo*, uint64_t*> send_target_regread{
        *this};
    HostCall<"target_regwrite", uint64_t, const char*, uint64_t, bool, bool, Einfo*>
        send_target_regwrite{*this};
    HostCall<"target_run", uint64_t, FlashDriver_agent, bool, Einfo*> send_target_run{*this};
    HostCall<"target_set_bp", uint64_t, gadr, int32_t, bool, Einfo*, uint32_t*> send_target_set_bp{
        *this};
    HostCall<"target_write", uint64_t, gadr, uint8_t, uint64_t, bool, Einfo*> send_target_write{
        *this};
    HostCall<"target_writearray16", uint64_t, gadr, U16Array, bool, bool, bool, Einfo*>
        send_target_writearray16{*this};
    HostCall<"target_writearray32", uint64_t, gadr, U32Array, bool, bool, bool, Einfo*>
        send_target_writearray32{*this};
    HostCall<"target_writearray8", uint64_t, gadr, U8Array, bool, bool, bool, Einfo*>
        send_target_writearray8{*this};
    HostCall<"unlock_blocks_enabled", uint64_t, bool*> send_unlock_blocks_enabled{*this};

protected:
    FlashDriver_server_Impl();

private:
    static constexpr RN kServerRN = 2;
    static constexpr RN kHostRN = 1;
};

class FlashDriver_Server : public FlashDriver_server_Impl {
protected:
    // An RN of 0 means the default.
    FlashDriver_Server(STPTransport* transport, RN local, RN remote);
};

// Offers under a name whatever servers its creator makes. Only a shared object may have one.
class FlashDriver_ServiceFactory : public ServiceFactory {
public:
    class Creator {
    public:
        // A new server attached to the transport, or null.
        virtual Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) = 0;
        virtual ~Creator() = default;
    };

    // The creator must outlive the factory.
    FlashDriver_ServiceFactory(Creator& creator, const char* name);

    Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) override;

private:
    Creator& creator_;
};

// The service is loaded into its host's process, not started as a program of its own.
inline constexpr bool isSharedObject = true;
