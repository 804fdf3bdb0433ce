# Writes OUT: the table kMigrations of store.h, one entry per file of FILES ("NNN_name.sql", in
# order), its version the file name's leading number.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(count 0)
foreach(file IN LISTS FILES)
    get_filename_component(name ${file} NAME)
    string(REGEX MATCH "^[0-9]+" version ${name})
    if(NOT version)
        message(FATAL_ERROR "migration ${name}: its name must start with its version number")
    endif()
    math(EXPR version "${version}")
    file(READ ${file} sql)
    string(APPEND body "    {${version}, \"${name}\", R\"lorvane_sql(${sql})lorvane_sql\"},\n")
    math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT} "// Generated from server/migrations by embed_migrations.cmake.\n"
                  "#include \"server/store.h\"\n\n"
                  "const Migration kMigrations[] = {\n${body}};\n"
                  "const size_t kMigrationCount = ${count};\n")
