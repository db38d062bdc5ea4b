# The factory styles of the styles resource as a C++ table, for the programs
# that run the chain without the application's model (the chain tests, the
# chain benchmark and the render tool). Written at configure time from
# resources/QDStyles.json, which stays the one source: a changed resource
# re-runs the configuration. The application reads the resource itself.

set(_quellan_styles_json ${PROJECT_SOURCE_DIR}/resources/QDStyles.json)
set(_quellan_styles_dir ${PROJECT_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_quellan_styles_json})

file(READ ${_quellan_styles_json} _quellan_styles_text)
string(JSON _quellan_style_count LENGTH "${_quellan_styles_text}" styles)
math(EXPR _quellan_last "${_quellan_style_count} - 1")

# The settings' keys from the first style (CMake lists an object's members
# sorted by key); every style must carry as many, and each of these.
string(JSON _first GET "${_quellan_styles_text}" styles 0 settings)
string(JSON _key_count LENGTH "${_first}")
math(EXPR _last_key "${_key_count} - 1")
set(_quellan_style_keys "")
foreach(k RANGE ${_last_key})
  string(JSON _key MEMBER "${_first}" ${k})
  list(APPEND _quellan_style_keys ${_key})
endforeach()

set(_quellan_style_fields "")
set(_quellan_style_setting_rows "")
foreach(key ${_quellan_style_keys})
  string(APPEND _quellan_style_fields "    float ${key};\n")
  string(APPEND _quellan_style_setting_rows "    {\"${key}\", &Settings::${key}},\n")
endforeach()

set(_quellan_style_rows "")
foreach(i RANGE ${_quellan_last})
  string(JSON _style GET "${_quellan_styles_text}" styles ${i})
  string(JSON _identifier GET "${_style}" identifier)
  string(JSON _name GET "${_style}" name)
  string(JSON _count LENGTH "${_style}" settings)
  if(NOT _count EQUAL _key_count)
    message(FATAL_ERROR "${_quellan_styles_json}: style ${_name} has ${_count} settings, the first has ${_key_count}")
  endif()
  string(REPLACE "\\" "\\\\" _name "${_name}")
  string(REPLACE "\"" "\\\"" _name "${_name}")
  set(_values "")
  foreach(key ${_quellan_style_keys})
    string(JSON _value GET "${_style}" settings ${key})
    # Read as a double, then rounded to float, as the application's reader
    # does (CMake writes the double with all its digits).
    list(APPEND _values "float(${_value})")
  endforeach()
  list(JOIN _values ", " _values)
  string(APPEND _quellan_style_rows "    {${_identifier}, \"${_name}\", {${_values}}},\n")
endforeach()

file(CONFIGURE OUTPUT ${_quellan_styles_dir}/FactoryStyles.h CONTENT [=[
#pragma once

// Written from resources/QDStyles.json by cmake/FactoryStyles.cmake at
// configure time; edit the resource (through tools/styles), not this file.

#include <chain/ChainStyle.h>

#include <cstring>

namespace FactoryStyles
{
// A style's settings under their keys in the resource (sorted by key).
struct Settings
{
@_quellan_style_fields@};

struct Setting
{
    const char* key;
    float Settings::*field;
};
inline constexpr Setting kSettings[] = {
@_quellan_style_setting_rows@};

struct Style
{
    int identifier;
    const char* name;
    Settings settings;
};

// In the order of the resource (the style menu's order).
inline constexpr Style kStyles[] = {
@_quellan_style_rows@};

inline constexpr int kCount = int(sizeof(kStyles) / sizeof(kStyles[0]));

// The style with this name, or nullptr.
inline const Style* Find(const char* name)
{
    for (const Style& style : kStyles)
        if (std::strcmp(style.name, name) == 0)
            return &style;
    return nullptr;
}
} // namespace FactoryStyles
]=] @ONLY)

add_library(quellan_factory_styles INTERFACE)
target_include_directories(quellan_factory_styles INTERFACE ${_quellan_styles_dir})
target_link_libraries(quellan_factory_styles INTERFACE quellan_dsp)
