# Writes the text of the schema files as a page script defining `bridgeSchemaText`.
#   cmake -DOUTPUT=file.js -DINPUTS="a.kiwi;b.kiwi" -P schema_text.cmake
set(_text "")
foreach(_input IN LISTS INPUTS)
  file(READ "${_input}" _part)
  string(APPEND _text "${_part}\n")
endforeach()
string(REPLACE "\\" "\\\\" _text "${_text}")
string(REPLACE "\"" "\\\"" _text "${_text}")
string(REPLACE "\r" "" _text "${_text}")
string(REPLACE "\n" "\\n" _text "${_text}")
file(WRITE "${OUTPUT}" "// Generated from the bridge schema.\nvar bridgeSchemaText = \"${_text}\";\n")
