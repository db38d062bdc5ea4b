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

# The settings' keys and their order come from the one field list beside the
# chain's style hand-over; every style must carry exactly those.
set(_quellan_style_fields_header ${PROJECT_SOURCE_DIR}/DSP/chain/StyleFields.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_quellan_style_fields_header})
file(READ ${_quellan_style_fields_header} _quellan_fields_text)
string(REGEX MATCHALL "\n +(UNIT|CONTROL)\\(([A-Za-z0-9]+)," _quellan_field_entries "${_quellan_fields_text}")
set(_quellan_style_keys "")
foreach(entry ${_quellan_field_entries})
  string(REGEX REPLACE ".*\\(([A-Za-z0-9]+),$" "\\1" _key "${entry}")
  list(APPEND _quellan_style_keys ${_key})
endforeach()
list(LENGTH _quellan_style_keys _key_count)
if(_key_count EQUAL 0)
  message(FATAL_ERROR "${_quellan_style_fields_header}: no style fields found")
endif()

set(_quellan_style_rows "")
foreach(i RANGE ${_quellan_last})
  string(JSON _style GET "${_quellan_styles_text}" styles ${i})
  string(JSON _identifier GET "${_style}" identifier)
  string(JSON _name GET "${_style}" name)
  string(JSON _count LENGTH "${_style}" settings)
  if(NOT _count EQUAL _key_count)
    message(FATAL_ERROR "${_quellan_styles_json}: style ${_name} has ${_count} settings, the field list ${_key_count}")
  endif()
  string(REPLACE "\\" "\\\\" _name "${_name}")
  string(REPLACE "\"" "\\\"" _name "${_name}")
  set(_values "")
  foreach(key ${_quellan_style_keys})
    string(JSON _value ERROR_VARIABLE _missing GET "${_style}" settings ${key})
    if(_missing)
      message(FATAL_ERROR "${_quellan_styles_json}: style ${_name} has no setting ${key}")
    endif()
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
// configure time; edit the resource (through tools/styles) and the field
// list (DSP/chain/StyleFields.h), not this file.

#include <chain/ChainStyle.h>
#include <chain/StyleFields.h>

#include <cstring>

namespace FactoryStyles
{
// A style's settings, as the field list declares them.
struct Settings
{
    QUELLAN_STYLE_FIELDS(QUELLAN_FIELD_FLOAT_MEMBER, QUELLAN_FIELD_FLOAT_MEMBER)
};

struct Setting
{
    const char* key;
    float Settings::*field;
};
#define QUELLAN_FACTORY_SETTING(key, kind) {#key, &Settings::key},
inline constexpr Setting kSettings[] = {QUELLAN_STYLE_FIELDS(QUELLAN_FACTORY_SETTING, QUELLAN_FACTORY_SETTING)};
#undef QUELLAN_FACTORY_SETTING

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
