// The script machine's benchmark programs, hand-assembled: the machine
// against Lua (ScriptMachine_bench) and the machine under a debugger's
// control against none (DebugLink_bench) run the same three.
#pragma once

#include "generic/Types.h"

// Slot 44: fib(n); slot 45: run(n) adds 0 .. n - 1 to the class's field at 40 and
// answers it; slot 46: digits(buffer, n) answers the bytes written.
inline const char* const kScriptBenchPrograms = R"(
.class "Bench"
.super "Object"
.size 44
.methods 47
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.method fib args 1 locals 0 result 1
.method run args 1 locals 1 result 1
.method digits args 2 locals 3 result 1

fib:
    LOAD1
    PUSH2
    IFCMPLT small
    LOAD1
    PUSH1
    SUB
    LOADR0
    CALLI 0 0 1 44
    LOAD1
    PUSH2
    SUB
    LOADR0
    CALLI 0 0 1 44
    ADD
    RETURNI
small:
    LOAD1
    RETURNI

run:                ; slot 2 = i
    PUSH0
    STORE2
    GOTO test
loop:
    LOAD0
    ADDK 40
    DUP
    LDI
    LOAD2
    ADD
    SWAP
    STI
    INC 2 1
test:
    LOAD2
    LOAD1
    IFCMPLT loop
    LOAD0
    ADDK 40
    LDI
    RETURNI

digits:             ; slots: 1 buffer, 2 n, 3 i, 4 p, 5 pos
    PUSH0
    STORE 5
    PUSH1
    STORE3
    GOTO testi
nexti:
    PUSH1
    STORE 4
    GOTO testp
growp:
    LOAD 4
    PUSHB 10
    MUL
    STORE 4
testp:
    LOAD 4
    PUSHB 10
    MUL
    LOAD3
    IFCMPLE growp
emit:
    LOAD3
    LOAD 4
    DIV
    PUSHB 10
    REM
    PUSHB 48
    ADD
    LOAD1
    LOAD 5
    ASTOREB
    INC 5 1
    LOAD 4
    PUSHB 10
    DIV
    DUP
    STORE 4
    IFGT emit
    INC 3 1
testi:
    LOAD3
    LOAD2
    IFCMPLE nexti
    LOAD 5
    RETURNI
)";

inline constexpr UINT32 kScriptBenchDigitBytes = 1088895;  // the digits of 1 .. 200,000
