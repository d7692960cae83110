// The configuration a program's composition root installs into the kernel:
// the service factory table that spInstance::Init uses by default and the
// registration of every class into a host's class table. Until one is
// installed the kernel runs on its own: its own services and the classes of
// the kernel layer (objects, arrays, tables, packages and documents), which
// is how the kernel's own tests run it.
#pragma once

#include "core/kernel/spInstance.h"

struct spConfiguration {
  const spFactoryTable* factories;            // indexed by StdServices
  void (*RegisterClasses)(spInstance* host);  // into the host's class table, in registration order
};

// Installs a configuration (null: the kernel's own); answers the previous one.
const spConfiguration* SetConfiguration(const spConfiguration* configuration);

// The installed configuration's factory table.
const spFactoryTable& DefaultFactoryTable();

// Registers the installed configuration's classes into the host's class
// table. An error of the table (4 for a superclass that is not registered)
// is passed on.
void RegisterDefaultClasses(spInstance* host);

// The kernel's own configuration: its services (low memory, errors, memory,
// tasks, files, the file table, handles, the class table, the component
// manager, time, the URL service) and classes.
const spFactoryTable& KernelFactoryTable();
void RegisterKernelClasses(spInstance* host);
