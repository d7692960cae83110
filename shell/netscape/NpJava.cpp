// The plug-in's Java class glue (NpJava.h).
#include "shell/netscape/NpJava.h"

#include <cstring>
#include <string>

#include "shell/netscape/NpCore.h"
#include "shell/netscape/NpPlugin.h"

namespace {

// The field and method rows bound for each class.
struct Member {
  const char* name;
  const char* signature;
};
// The row order is a contract: row i here fills fields[i] or methods[i] of the class record, so
// "peer" in row 0 is what kPeerField reads back.
const Member kPluginFields[] = {{"peer", "I"}, {"window", "Lnetscape/javascript/JSObject;"}};
const Member kPluginMethods[] = {{"getPeer", "()I"},
                                 {"init", "()V"},
                                 {"destroy", "()V"},
                                 {"isActive", "()Z"},
                                 {"getWindow", "()Lnetscape/javascript/JSObject;"},
                                 {"<init>", "()V"}};
const Member kPlayerFields[] = {{"dummy", "I"}};
const Member kPlayerMethods[] = {{"onEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
                                 {"Do", "(Ljava/lang/String;)V"},
                                 {"<init>", "()V"}};
// Positions in the tables above, not JRI IDs; moving a row means changing the matching constant.
constexpr INT32 kPeerField = 0;
constexpr INT32 kOnEventMethod = 0;

// Both records start unbound, with a null clazz and every ID at kJriNoID. The player's tables are
// shorter, so its record fills one field slot and three method slots and leaves the others at
// kJriNoID.
NpJavaClass gPlugin{
    nullptr, {kJriNoID, kJriNoID}, {kJriNoID, kJriNoID, kJriNoID, kJriNoID, kJriNoID, kJriNoID}};
NpJavaClass gPlayer{
    nullptr, {kJriNoID, kJriNoID}, {kJriNoID, kJriNoID, kJriNoID, kJriNoID, kJriNoID, kJriNoID}};

void Reset(NpJavaClass* c) {
  c->clazz = nullptr;
  for (JRIFieldID& f : c->fields) f = kJriNoID;
  for (JRIMethodID& m : c->methods) m = kJriNoID;
}

// Binds a class once and hands back its global reference, or null on failure. F and M are deduced
// from the tables, so a new row is looked up without touching the loops, but the record's arrays
// must have room for it.
template <size_t F, size_t M>
jglobal Use(JRIEnv* env, NpJavaClass* c, const char* name, const Member (&fields)[F],
            const Member (&methods)[M]) {
  if (c->clazz) return c->clazz;  // bound once
  if (!env || !*env) return nullptr;
  const JRIEnvInterface* ops = *env;
  jref found = ops->FindClass(env, name);
  if (!found) {
    // Raises the Java exception with the wanted class name as its message. clazz stays null, so a
    // later call tries the lookup again.
    if (jref exception = ops->FindClass(env, "java/lang/ClassNotFoundException"))
      ops->ThrowNew(env, exception, name);
    return nullptr;
  }
  c->clazz = ops->NewGlobalRef(env, found);
  for (size_t i = 0; i < F; ++i)
    c->fields[i] = ops->GetFieldID(env, found, fields[i].name, fields[i].signature);
  for (size_t i = 0; i < M; ++i)
    c->methods[i] = ops->GetMethodID(env, found, methods[i].name, methods[i].signature);
  return c->clazz;
}

// Clears the IDs along with the reference, so the next use binds afresh; on an unbound record it
// disposes nothing.
void Unuse(JRIEnv* env, NpJavaClass* c) {
  if (c->clazz && env && *env) (*env)->DisposeGlobalRef(env, c->clazz);
  Reset(c);
}

}  // namespace

jglobal use_netscape_plugin_Plugin(JRIEnv* env) {
  return Use(env, &gPlugin, "netscape/plugin/Plugin", kPluginFields, kPluginMethods);
}
void unuse_netscape_plugin_Plugin(JRIEnv* env) { Unuse(env, &gPlugin); }
jglobal use_KemraPlayer(JRIEnv* env) {
  return Use(env, &gPlayer, "KemraPlayer", kPlayerFields, kPlayerMethods);
}
void unuse_KemraPlayer(JRIEnv* env) { Unuse(env, &gPlayer); }
const NpJavaClass& NpPluginClass() { return gPlugin; }
const NpJavaClass& NpKemraPlayerClass() { return gPlayer; }

// Needs the Plugin class bound first, since the peer field's ID comes from gPlugin rather than
// gPlayer.
void native_KemraPlayer_Do(JRIEnv* env, jref self, jref text) {
  if (!env || !*env || !self || !gPlugin.clazz) return;
  const JRIEnvInterface* ops = *env;
  // 1. The peer: the plug-in instance; nothing without one or its core.
  NpInstance* inst = NpInstanceOfPeer(ops->GetIntField(env, self, gPlugin.fields[kPeerField]));
  if (!inst || !inst->core) return;
  // 2. The string's characters, copied.
  const char* chars = text ? ops->GetStringUTFChars(env, text) : nullptr;
  if (!chars) return;
  const UINT32 length = ops->GetStringUTFLength(env, text);
  // Ends at the first NUL or at length, whichever comes first: length 5 over "ab", NUL, "cd" gives
  // "ab".
  const std::string command(chars, strnlen(chars, length));
  // 3. Queued for the window procedure (WM_COMMAND 5001), which runs it
  // later on the UI thread.
  NpCoreAdapter_QueueCommand(inst->core, command.c_str(), static_cast<UINT32>(command.size()));
}

// Calls onEvent on the instance's Java peer directly, not through a queue, so the Java code runs
// before this returns. Without a bound player class, a Java environment or a peer, the event is
// dropped.
void NpJavaFireEvent(NpInstance* inst, const CHAR* text) {
  if (!inst || !NpCoreIsAdapter(inst->core) || !gPlayer.clazz) return;
  const NPNetscapeFuncs* browser = NpBrowser();
  if (!browser || !browser->getJavaEnv || !browser->getJavaPeer) return;
  JRIEnv* env = browser->getJavaEnv();
  if (!env || !*env) return;
  jref peer = browser->getJavaPeer(inst->npp);
  if (!peer) return;
  const JRIEnvInterface* ops = *env;
  // A null name or text reaches Java as an empty string, not as a null reference.
  const char* name = inst->name ? inst->name : "";
  const char* event = text ? text : "";
  jref nameString = ops->NewStringUTF(env, name, static_cast<UINT32>(std::strlen(name)));
  jref eventString = ops->NewStringUTF(env, event, static_cast<UINT32>(std::strlen(event)));
  ops->CallMethodVoid(env, peer, gPlayer.methods[kOnEventMethod], nameString, eventString);
}
