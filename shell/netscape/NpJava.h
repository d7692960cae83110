// The plug-in's Java class glue: the classes `netscape/plugin/Plugin` and
// `KemraPlayer` bound by name and signature through the browser's Java
// runtime interface (once, keeping a global class reference and the field
// and method identifiers), the native `Do` of `KemraPlayer`, and the page
// events delivered to its `onEvent`.
#pragma once

#include "generic/Types.h"
#include "shell/netscape/NpApi.h"

struct NpInstance;

// What a binding keeps.
struct NpJavaClass {
  jglobal clazz;
  JRIFieldID fields[2];
  JRIMethodID methods[6];
};

// Binding and unbinding: the class answers null when it cannot be found
// (a "java/lang/ClassNotFoundException" with the class name is raised).
jglobal use_netscape_plugin_Plugin(JRIEnv* env);
void unuse_netscape_plugin_Plugin(JRIEnv* env);
jglobal use_KemraPlayer(JRIEnv* env);
void unuse_KemraPlayer(JRIEnv* env);
// The bindings as they stand (for the tests).
const NpJavaClass& NpPluginClass();
const NpJavaClass& NpKemraPlayerClass();

// `Do` (text) from the page: the command is queued for the instance's core
// object and runs later on the UI thread; nothing happens without a peer or
// a core object.
void native_KemraPlayer_Do(JRIEnv* env, jref self, jref text);

// The site's FireEvent: onEvent (name, text) on the instance's Java peer,
// with the core adapter present; nothing without Java or a peer.
void NpJavaFireEvent(NpInstance* inst, const CHAR* text);
