# Writes the shipped database schema (SCHEMA) into a C++ source (OUTPUT) as one string, so that the start-up
# check compares the user's tables with the very file default.db is built from.
file(READ ${SCHEMA} text)
string(FIND "${text}" ")kxschema\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SCHEMA} holds the string delimiter )kxschema\"")
endif()
file(WRITE ${OUTPUT}.part "// Made at build time from res/db/schema.sql.\nextern const char kxShippedSchemaSql[];\nconst char kxShippedSchemaSql[] = R\"kxschema(${text})kxschema\";\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
