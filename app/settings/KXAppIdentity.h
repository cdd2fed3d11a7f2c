#pragma once

#ifndef KX_PROGRAM_NAME
#error "KX_PROGRAM_NAME comes from the build (app/settings/CMakeLists.txt)"
#endif

/** Base name of the executable, all lower case. The settings file ("<name>.ini"), the database
 *  ("<name>.db"), their pristine copies and the data folder in the user's home are named after it.
 *  The build sets it once, from the project name. */
inline constexpr char kKxProgramName[] = KX_PROGRAM_NAME;
