// The installation's directories and the user's, derived from where the library's own file lies,
// and the search for configuration files in them.
//
// A directory of type const char* belongs to this module. It is worked out once and then changes
// only through the setters. Each kind of warning is given once per process.
#pragma once

#include "shared/gen_alloc.h"
#include "shared/indgensys/programs.h"

// Install types. Any other gives null and a warning.
inline constexpr int kInstallTools = 2;
inline constexpr int kInstallOtherTools = 3;
inline constexpr int kInstallIde = 4;

// The program directory, or where its ".redirect_host32" points. Null while that is unknown.
const char* gen_getinstalldir(int type);

// While the install directory is unknown, these give their bare names, such as "defaults".
const char* gen_gettargetdir();
const char* gen_getsitedefaultconfigdir(int type);
const char* gen_getsitedefaultsdir(int type);
const char* gen_getinstallconfigdir(int type);
const char* gen_getdefaultinstallconfigdir();

// Only where the marker file is present can the tools directory be set, and only once: a later call
// tells whether it names the same place.
bool gen_rtos_marker_present();
bool gen_setinstalldir(const char* path);

// In a source tree the directories above lie in "../src".
bool gen_is_source_tree_dir(const char* dir);
bool gen_in_source_tree();
// The same question, with an answer that is kept apart.
bool gen_progdir_in_source_tree();
bool gen_has_ide_sequence();

// The path on the first line of a file in `dir`. Null for a missing or empty file.
HookText gen_readredirect(const char* dir, const char* file);
// A relative name is taken from `dir`, or from the working directory for a null one.
HookText gen_resolve_in_dir(const char* dir, const char* name);

const char* gen_host_platform();
bool gen_host_is_64bit();
// Whether anything may depend on that answer.
bool gen_host_is_64bit_was_asked();
const char* gen_tools_redirect_variable();
HookText gen_readtoolsredirect(const char* dir, bool ignore_env);
HookText gen_gettoolpath(const char* name, const char* dir, bool prefer_host64);

// QVX_VAL_CFG_DIR, or "QVX" in the application-data directory; and "v<major>" in that. The
// directory is given even when it cannot be created, which *error, if asked for, then says.
const char* gen_getuserconfigdir(bool create, HookText* error);
const char* gen_getuserversionconfigdir(bool create, HookText* error);
void gen_setuserconfigdir(const char* path);
// Forgets the user's directories, the IDE's derived ones and the target directory.
void gen_resetconfigdirs();

// The lookups give the first candidate that allows the access (see platform/file.h), or null. An
// absolute name is its own only candidate. `types` ends with 0, and lists of directories with null.
bool gen_accessible(const char* path, int mode);
HookText gen_findininstalldirs(const int* types, const char* name, int mode);
// The user's directories, the extra one, the installation's configuration, the site defaults.
// skip_user leaves out the first and the third.
HookText gen_findconfigfile(const int* types, bool skip_user, const char* name, int mode);
HookText gen_findconfigfile_in(const int* types, const char* extra_dir, bool skip_user,
                               const char* name, int mode);
// The same order for the IDE, with dirs_before as the extra ones. Never gives a directory.
HookText gen_findconfig(const char* name, int mode, bool skip_user, const char* const* dirs_before,
                        const char* const* dirs_after, HookText* error);

// "override/<name>.cfg" if asked for and readable; else "qvx.cfg", unless that is unreadable and
// `fallback` asks for "<name>.cfg" then.
HookText gen_getcfgfilename(const char* dir, const char* name, bool try_override, bool fallback);

// A place for a product's own steps.
void gen_config_hook();
