// The base of every service: reference counted, living in a memory-manager
// block of the host's scratch pool, 18 operations; a derived service appends
// its own operations from slot 18 on.
#pragma once

#include "core/kernel/piCom.h"

struct spInstance;
struct IKemraComponent;
struct spService;

// {445CF4C9-0F33-48A7-B788-591E29D82B63}: the render component interface.
constexpr GUID IID_IKemraComponent = {
    0x445CF4C9, 0x0F33, 0x48A7, {0xB7, 0x88, 0x59, 0x1E, 0x29, 0xD8, 0x2B, 0x63}};

struct spServiceMethods {
  HRESULT (*QueryInterface)(spService* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(spService* self);
  UINT32 (*Release)(spService* self);
  void (*Unused1)(spService* self);
  void (*Unused2)(spService* self);
  INT32 (*Unused3)(spService* self);
  INT32 (*Unused4)(spService* self);
  void (*Unused5)(spService* self);
  void (*Unused6)(spService* self);
  INT32 (*Unused7)(spService* self);
  void (*Unused8)(spService* self);
  void (*Unused9)(spService* self);
  void (*Unused10)(spService* self);
  spInstance* (*GetInst)(spService* self);
  INT32 (*Unused11)(spService* self);
  INT32 (*Unused12)(spService* self);
  INT32 (*Unused13)(spService* self);
  void (*Unused14)(spService* self);
};
SP_SLOT_LIST(spServiceMethods, spNoSlots, QueryInterface, AddRef, Release, Unused1, Unused2, Unused3, Unused4,
             Unused5, Unused6, Unused7, Unused8, Unused9, Unused10, GetInst, Unused11, Unused12, Unused13,
             Unused14);
constexpr INT32 spServiceNumMethods = 18;
static_assert(sizeof(spServiceMethods) == spServiceNumMethods * 8);

struct spService {
  ptr32<const spServiceMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;  // the component object of a service a component supplies

  static HRESULT QueryInterface(spService* self, const GUID* iid, void** out);
  static UINT32 AddRef(spService* self);
  static UINT32 Release(spService* self);
  static void Unused1(spService* self);
  static void Unused2(spService* self);
  static INT32 Unused3(spService* self);
  static INT32 Unused4(spService* self);
  static void Unused5(spService* self);
  static void Unused6(spService* self);
  static INT32 Unused7(spService* self);
  static void Unused8(spService* self);
  static void Unused9(spService* self);
  static void Unused10(spService* self);
  static spInstance* GetInst(spService* self);
  static INT32 Unused11(spService* self);
  static INT32 Unused12(spService* self);
  static INT32 Unused13(spService* self);
  static void Unused14(spService* self);

  // The base table, from which a derived service's table starts.
  static const spServiceMethods& BaseMethods();
};
static_assert(sizeof(spService) == 12);

// Makes a service block of size bytes in the host's scratch pool with the
// given method table and one reference. Raises 1 when memory runs out.
spService* NewService(spInstance* host, UINT32 size, const void* methods);
