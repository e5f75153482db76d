#include "services/flash/jedec_service.h"

#include <string>

#include "services/flash/driver_jedec/driver_jedec.h"
#include "services/flash/driver_jedec/run_agent.h"
#include "shared/indgen/strings.h"
#include "shared/scoped.h"

constinit JEDECFlash_Server* current_server = nullptr;

namespace {

constexpr uint32_t kDetectRank = 100;

// The driver's error record for one request. If the host wants it, it ends up in the reply.
class ErrorReport {
public:
    ErrorReport(bool wanted, FlashDriver_einfo& reply) : wanted_(wanted), reply_(reply) {}
    ErrorReport(const ErrorReport&) = delete;
    ErrorReport& operator=(const ErrorReport&) = delete;
    ~ErrorReport() {
        if (wanted_) reply_ = {record_.id, gen_strdup(record_.str)};
    }

    einfo* record() { return wanted_ ? &record_ : nullptr; }

private:
    bool wanted_ = false;
    FlashDriver_einfo& reply_;
    einfo record_;
};

void answer_unimplemented(const char* function, bool wanted, FlashDriver_einfo& error) {
    report_unimplemented(ErrorReport(wanted, error).record(), function);
}

}  // namespace

void JEDECFlash_Server::msg_detect(gadr base, uint64_t bi, bool& detected,
                                   bool& algorithms_selected, bool& geometry_selected,
                                   const char* option) {
    const ScopedValue serving(current_server, this);
    BankSelection selection;
    detected = jedec_detect(gadr_to_u64(base), bi, selection, option);
    algorithms_selected = selection.algorithms_selected;
    geometry_selected = selection.geometry_selected;
}

void JEDECFlash_Server::msg_find_chip_in_db(uint64_t ti, int32_t bank, bool& /*device_detected*/,
                                            bool algorithms_in, bool geometry_in,
                                            bool& algorithms_selected, bool& geometry_selected,
                                            const char* userdir, const char* sitedir,
                                            const char* sitedefaultdir) {
    const ScopedValue serving(current_server, this);
    BankSelection selection{algorithms_in, geometry_in};
    jedec_find_chip_in_db(ti, bank, selection, userdir, sitedir, sitedefaultdir);
    algorithms_selected = selection.algorithms_selected;
    geometry_selected = selection.geometry_selected;
}

void JEDECFlash_Server::msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set,
                                              Einfo& error) {
    const ScopedValue serving(current_server, this);
    jedec_start_block_erase(bi, block, ErrorReport(einfo_set, error).record());
}

void JEDECFlash_Server::msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set,
                                             Einfo& error, bool& done) {
    const ScopedValue serving(current_server, this);
    done = jedec_block_erase_done(bi, block, ErrorReport(einfo_set, error).record());
}

void JEDECFlash_Server::msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr,
                                          gadr buf_end_addr, gadr flash_start_addr, bool einfo_set,
                                          Einfo& error) {
    const ScopedValue serving(current_server, this);
    jedec_copy_to_flash(bi, block, gadr_to_u64(buf_start_addr), gadr_to_u64(buf_end_addr),
                        gadr_to_u64(flash_start_addr), ErrorReport(einfo_set, error).record());
}

void JEDECFlash_Server::msg_program_direct(uint64_t bi, int32_t block, const U8Array& buffer,
                                           gadr start_addr, bool einfo_set, Einfo& error) {
    const ScopedValue serving(current_server, this);
    jedec_program_direct(bi, block, buffer.elements(), gadr_to_u64(start_addr),
                         ErrorReport(einfo_set, error).record());
}

void JEDECFlash_Server::msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, Einfo& error,
                                      uint64_t& crc) {
    const ScopedValue serving(current_server, this);
    crc = jedec_block_crc(bi, block, ErrorReport(einfo_set, error).record());
}

void JEDECFlash_Server::msg_reset(uint64_t bi, int32_t block, bool, Einfo&) {
    const ScopedValue serving(current_server, this);
    jedec_reset(bi, block);
}

void JEDECFlash_Server::msg_driver_valid(uint64_t bi, const U32Array& arch_words, bool& valid,
                                         HookText& err_msg) {
    const ScopedValue serving(current_server, this);
    std::string message;
    valid = jedec_driver_valid(bi, message, arch_info_from_words(arch_words.elements()));
    err_msg = hook_text(message);
}

void JEDECFlash_Server::msg_get_detect_rank(uint32_t& rank) {
    rank = kDetectRank;
}

void JEDECFlash_Server::msg_asynchronous_erase(uint64_t, bool& async) {
    async = true;
}

void JEDECFlash_Server::msg_get_flash_type(uint64_t, uint32_t& ftype) {
    ftype = jedec_get_flash_type();
}

void JEDECFlash_Server::msg_get_agent_size(uint64_t, uint32_t& size) {
    size = kAgentAreaBytes;
}

void JEDECFlash_Server::msg_verify(uint64_t, int32_t, const U8Array&, bool einfo_set, Einfo& error,
                                   bool&) {
    answer_unimplemented("verify", einfo_set, error);
}

void JEDECFlash_Server::msg_block_erased(uint64_t, int32_t, bool einfo_set, Einfo& error, bool&) {
    answer_unimplemented("block_erased", einfo_set, error);
}

void JEDECFlash_Server::msg_blank_map(uint64_t, int32_t, int32_t, U8Array&, int32_t, bool einfo_set,
                                      Einfo& error) {
    answer_unimplemented("blank_map", einfo_set, error);
}

// Reported even unasked, or the host would take the empty array for the flash's contents.
void JEDECFlash_Server::msg_read_array(uint64_t, gadr, int32_t, U8Array&, bool, Einfo& error) {
    answer_unimplemented("read array", true, error);
}

void JEDECFlash_Server::msg_driver_version(uint64_t, HookText&, int32_t, bool einfo_set,
                                           Einfo& error) {
    answer_unimplemented("version", einfo_set, error);
}

JEDECFlash_ServiceFactory::JEDECFlash_ServiceFactory()
    : ServiceFactory(isSharedObject ? "jedecFlash_so" : "jedecFlash", kUnlimited, true) {}

Ref<STPSpecClass> JEDECFlash_ServiceFactory::create(STPTransport* transport, RN local, RN remote) {
    return make_ref<JEDECFlash_Server>(transport, local, remote);
}

void init_jedec_service_factory() {
    static JEDECFlash_ServiceFactory jedec_service_factory;
}

void register_library_factories() {
    init_jedec_service_factory();
}
