#include "qbcrashrep/writer/StackWalker.h"

#include <cstdlib>
#include <dwarf.h>
#include <sys/ucontext.h>

namespace {

// DWARF numbers the x86-64 registers differently from the signal context.
constexpr int kDwarfRegisterCount = 17;
constexpr int kDwarfStackPointer = 7;
constexpr int kDwarfReturnAddress = 16;
constexpr int kContextIndexOfDwarf[kDwarfRegisterCount] = {
    REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8,
    REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP,
};

struct CRegisters {
    uint64_t value[kDwarfRegisterCount] = {};
    bool known[kDwarfRegisterCount] = {};
};

// Evaluates the simple DWARF expressions that call-frame information uses.
// `isValue` tells whether the result is the value itself (DW_OP_stack_value)
// or the address where it is kept.
bool Evaluate(const Dwarf_Op* ops, size_t count, const CRegisters& registers, uint64_t cfa, bool hasCfa,
              const CProcessMemory& memory, uint64_t& result, bool& isValue)
{
    std::vector<uint64_t> stack;
    isValue = false;
    auto pop = [&](uint64_t& value) {
        if (stack.empty())
            return false;
        value = stack.back();
        stack.pop_back();
        return true;
    };
    for (size_t i = 0; i < count; ++i) {
        const Dwarf_Op& op = ops[i];
        uint64_t a = 0;
        uint64_t b = 0;
        if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31) {
            stack.push_back(op.atom - DW_OP_lit0);
        } else if (op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg16) {
            const int reg = op.atom - DW_OP_breg0;
            if (!registers.known[reg])
                return false;
            stack.push_back(registers.value[reg] + op.number);
        } else {
            switch (op.atom) {
            case DW_OP_bregx:
                if (op.number >= kDwarfRegisterCount || !registers.known[op.number])
                    return false;
                stack.push_back(registers.value[op.number] + op.number2);
                break;
            case DW_OP_call_frame_cfa:
                if (!hasCfa)
                    return false;
                stack.push_back(cfa);
                break;
            case DW_OP_const1u: case DW_OP_const2u: case DW_OP_const4u: case DW_OP_const8u: case DW_OP_constu:
            case DW_OP_const1s: case DW_OP_const2s: case DW_OP_const4s: case DW_OP_const8s: case DW_OP_consts:
                stack.push_back(op.number);
                break;
            case DW_OP_plus_uconst:
                if (!pop(a))
                    return false;
                stack.push_back(a + op.number);
                break;
            case DW_OP_plus: case DW_OP_minus: case DW_OP_and: case DW_OP_shl: case DW_OP_ge:
                if (!pop(b) || !pop(a))
                    return false;
                stack.push_back(op.atom == DW_OP_plus    ? a + b
                                : op.atom == DW_OP_minus ? a - b
                                : op.atom == DW_OP_and   ? (a & b)
                                : op.atom == DW_OP_shl   ? (a << b)
                                                         : static_cast<uint64_t>(static_cast<int64_t>(a) >=
                                                                                 static_cast<int64_t>(b)));
                break;
            case DW_OP_deref:
                if (!pop(a) || !memory.ReadWord(a, b))
                    return false;
                stack.push_back(b);
                break;
            case DW_OP_stack_value:
                isValue = true;
                break;
            default:
                return false;
            }
        }
    }
    return pop(result);
}

}  // namespace

bool CStackWalker::Walk(const uint64_t (&context)[kGeneralRegisterCount], size_t maxFrames,
                        std::vector<WalkFrame>& frames) const
{
    CRegisters registers;
    for (int reg = 0; reg < kDwarfRegisterCount; ++reg) {
        registers.value[reg] = context[kContextIndexOfDwarf[reg]];
        registers.known[reg] = true;
    }
    for (size_t index = 0; maxFrames == 0 || index < maxFrames; ++index) {
        WalkFrame frame;
        frame.pc = registers.value[kDwarfReturnAddress];
        // A return address points after the call; its call-frame
        // information is the call's.
        const uint64_t lookup = index == 0 ? frame.pc : frame.pc - 1;
        std::unique_ptr<Dwarf_Frame, decltype(&std::free)> information(m_modules.FrameFor(lookup), &std::free);
        CRegisters caller = registers;
        if (!information) {
            // Without information only a jump to nowhere (a call through a
            // null pointer) is understood: the return address is on top of
            // the stack.
            frames.push_back(frame);
            if (index != 0 || !m_memory.ReadWord(registers.value[kDwarfStackPointer], caller.value[kDwarfReturnAddress]))
                return false;
            frames.back().cfa = registers.value[kDwarfStackPointer] + 8;
            frames.back().hasCfa = true;
            caller.value[kDwarfStackPointer] = frames.back().cfa;
            registers = caller;
            continue;
        }
        Dwarf_Op* cfaOps = nullptr;
        size_t cfaCount = 0;
        bool isValue = false;
        if (dwarf_frame_cfa(information.get(), &cfaOps, &cfaCount) != 0 || cfaCount == 0 ||
            !Evaluate(cfaOps, cfaCount, registers, 0, false, m_memory, frame.cfa, isValue)) {
            frames.push_back(frame);
            return false;
        }
        frame.hasCfa = true;
        frames.push_back(frame);

        caller.value[kDwarfStackPointer] = frame.cfa;
        for (int reg = 0; reg < kDwarfRegisterCount; ++reg) {
            Dwarf_Op buffer[3];
            Dwarf_Op* ops = nullptr;
            size_t count = 0;
            if (dwarf_frame_register(information.get(), reg, buffer, &ops, &count) != 0)
                return false;
            if (count == 0) {
                if (ops != nullptr)  // undefined: call-clobbered
                    caller.known[reg] = false;
                continue;            // same value
            }
            uint64_t location = 0;
            if (!Evaluate(ops, count, registers, frame.cfa, true, m_memory, location, isValue))
                return false;
            if (isValue) {
                caller.value[reg] = location;
            } else if (!m_memory.ReadWord(location, caller.value[reg])) {
                return false;
            }
            caller.known[reg] = true;
        }
        // The outermost frame leaves its return address undefined.
        if (!caller.known[kDwarfReturnAddress] || caller.value[kDwarfReturnAddress] == 0)
            return true;
        if (caller.value[kDwarfReturnAddress] == frame.pc &&
            caller.value[kDwarfStackPointer] == registers.value[kDwarfStackPointer])
            return true;
        registers = caller;
    }
    return false;
}
