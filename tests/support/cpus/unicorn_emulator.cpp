#include "support/cpus/emulator.h"

#include <unicorn/unicorn.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/cpus/cpu.h"

namespace test {
namespace {

constexpr uint64_t kCpsrThumb = 0x20;
constexpr uint64_t kEpsrThumb = 0x0100'0000;
constexpr uint64_t kMsrFloatingPoint = 0x2000;
constexpr uint64_t kMsrLittleEndian = 0x1;

struct Register {
    std::string name;
    int id = 0;
};

// The oldest member of each family that the emulator has, so that a newer instruction traps.
struct Processor {
    uc_arch arch{};
    int mode = 0;
    int model = 0;
    // The order in which the emulator hands over the bytes of a bus access.
    bool big_endian_bus = false;
    std::vector<Register> registers{};

    void name(const std::string& prefix, int first_id, int count) {
        for (int i = 0; i < count; ++i)
            registers.push_back({prefix + std::to_string(i), first_id + i});
    }
};

Processor processor_for(const BoardSetup& setup) {
    const int order = setup.big_endian ? UC_MODE_BIG_ENDIAN : UC_MODE_LITTLE_ENDIAN;
    Processor p;
    switch (setup.isa) {
        case Isa::Mips:
            p = {UC_ARCH_MIPS, UC_MODE_MIPS32 | order, UC_CPU_MIPS32_4KC, setup.big_endian};
            p.name("r", UC_MIPS_REG_0, 32);
            p.registers.erase(p.registers.begin());
            break;
        case Isa::PowerPc:
            p = {UC_ARCH_PPC, UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN, UC_CPU_PPC32_603, true};
            p.name("r", UC_PPC_REG_0, 32);
            p.name("fpr", UC_PPC_REG_FPR0, 32);
            break;
        case Isa::ColdFire:
            p = {UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, UC_CPU_M68K_M5206, true};
            p.name("d", UC_M68K_REG_D0, 8);
            p.name("a", UC_M68K_REG_A0, 8);
            break;
        case Isa::Thumb:
            p = {UC_ARCH_ARM, UC_MODE_THUMB | order, UC_CPU_ARM_TI925T, false};
            p.name("r", UC_ARM_REG_R0, 13);
            p.registers.push_back({"r13", UC_ARM_REG_SP});
            p.registers.push_back({"r14", UC_ARM_REG_LR});
            break;
        case Isa::A64:
            p = {UC_ARCH_ARM64, UC_MODE_ARM | order, UC_CPU_ARM64_A53, false};
            p.name("r", UC_ARM64_REG_X0, 29);
            break;
        default: throw std::logic_error("not an emulated processor");
    }
    return p;
}

void check(uc_err result) {
    if (result != UC_ERR_OK)
        throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(result));
}

class Emulator {
public:
    Emulator(Target& target, uint64_t instruction_limit)
        : target_(target), processor_(processor_for(target.setup)), left_(instruction_limit) {
        uc_engine* engine = nullptr;
        check(uc_open(processor_.arch, static_cast<uc_mode>(processor_.mode), &engine));
        engine_.reset(engine);
        check(uc_ctl_set_cpu_model(engine, processor_.model));
        check(uc_mem_map_ptr(engine, target.setup.ram_base, target.ram.size(), UC_PROT_ALL,
                             target.ram.data()));
        check(uc_mmio_map(engine, target.setup.flash_base, target.flash.size(), &readFlash, this,
                          &writeFlash, this));
        uc_hook hook = 0;
        check(uc_hook_add(engine, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&step), this, 1, 0));
    }

    void run(uint64_t start) {
        uc_engine* engine = engine_.get();
        for (const auto& [name, id] : processor_.registers) {
            const uint64_t value = target_.reg(name).value_or(kRegisterGarbage);
            check(uc_reg_write(engine, id, &value));
        }
        if (target_.setup.isa == Isa::PowerPc) {
            const uint64_t msr =
                kMsrFloatingPoint | (target_.setup.big_endian ? 0 : kMsrLittleEndian);
            check(uc_reg_write(engine, UC_PPC_REG_MSR, &msr));
        }
        if (target_.setup.isa == Isa::Thumb && inThumbState()) start |= 1;

        // The run ends only by step() or by an exception.
        uc_emu_start(engine, start, kExceptionVector, 0, 0);
        // Closing the engine would leak its record of a code page that was written to.
        const uint64_t ram_base = target_.setup.ram_base;
        check(uc_ctl_remove_cache(engine, ram_base, ram_base + target_.ram.size()));

        for (const auto& [name, id] : processor_.registers) {
            uint64_t value = 0;
            check(uc_reg_read(engine, id, &value));
            target_.setReg(name, value);
        }
        target_.setReg("pc", halted_at_.value_or(kExceptionVector));
    }

private:
    bool inThumbState() const {
        return (target_.reg("cpsr").value_or(0) & kCpsrThumb) ||
               (target_.reg("epsr").value_or(0) & kEpsrThumb);
    }

    // Between the emulator's order and the target's, either way.
    uint64_t reorder(uint64_t value, unsigned bytes) const {
        std::array<uint8_t, sizeof value> data{};
        store_number({data.data(), bytes}, value, processor_.big_endian_bus);
        return load_number({data.data(), bytes}, target_.setup.big_endian);
    }

    static uint64_t readFlash(uc_engine*, uint64_t offset, unsigned bytes, void* context) {
        auto& self = *static_cast<Emulator*>(context);
        return self.reorder(self.target_.flash.read(static_cast<uint32_t>(offset), bytes), bytes);
    }

    static void writeFlash(uc_engine*, uint64_t offset, unsigned bytes, uint64_t value,
                           void* context) {
        auto& self = *static_cast<Emulator*>(context);
        self.target_.flash.write(static_cast<uint32_t>(offset), bytes, self.reorder(value, bytes));
    }

    static void step(uc_engine* engine, uint64_t address, uint32_t, void* context) {
        auto& self = *static_cast<Emulator*>(context);
        if (!self.halted_at_ && (self.left_-- == 0 || self.target_.breaksAt(address))) {
            self.halted_at_ = address;
        }
        // A request to stop that comes in a delay slot is lost, so it is repeated.
        if (self.halted_at_) uc_emu_stop(engine);
    }

    Target& target_;
    const Processor processor_;
    uint64_t left_ = 0;
    std::optional<uint64_t> halted_at_;
    std::unique_ptr<uc_engine, decltype(&uc_close)> engine_{nullptr, &uc_close};
};

}  // namespace

bool has_emulator() {
    return true;
}

void run_emulated(Target& target, uint64_t start, uint64_t instruction_limit) {
    Emulator(target, instruction_limit).run(start);
}

}  // namespace test
