// What the platform library shows to the programs and libraries that link
// it. The platform is one shared library per process, compiled with hidden
// symbols; every platform header declares its interface between
// KEMRA_PLATFORM_API_BEGIN and KEMRA_PLATFORM_API_END, which give those
// declarations default visibility, so the library exports exactly its
// headers. Engine code is unaffected: it is compiled with its own settings,
// and each library that carries an engine copy keeps that copy's symbols
// to itself.
#pragma once

#define KEMRA_PLATFORM_API_BEGIN _Pragma("GCC visibility push(default)")
#define KEMRA_PLATFORM_API_END _Pragma("GCC visibility pop")
