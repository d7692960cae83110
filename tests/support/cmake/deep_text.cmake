# Writes a text property file whose outline nests DEPTH levels: blocks one
# inside the other (KIND=blocks), or lists one inside the other in a single
# statement (KIND=lists). Usage: cmake -DOUT=file -DKIND=blocks -DDEPTH=n -P deep_text.cmake
set(header "File Deep\n{\n\tversion { 5, 0} ;\n\tauthor \"Anonymous\";\n\tcopyright \"none\";\n};\n")
if(KIND STREQUAL "blocks")
  string(REPEAT "Part p\n{\n" ${DEPTH} open)
  string(REPEAT "};\n" ${DEPTH} close)
else()
  string(REPEAT "{ " ${DEPTH} inner_open)
  string(REPEAT "} " ${DEPTH} inner_close)
  set(open "values ${inner_open}")
  set(close "${inner_close};\n")
endif()
file(WRITE ${OUT} "${header}${open}${close}")
