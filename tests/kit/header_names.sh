#!/usr/bin/env bash
# The published header against the names the module publishes, for one architecture:
#   - include/lorvane.h is plain C++98 to g++ and clang on their own, and plain C89 and C11 to gcc
#     and clang;
#   - a use of every declaration (header_use.cpp), compiled for Microsoft's ABI by clang, asks for
#     exactly the names the .def publishes under Microsoft's decorations (the left side of each
#     alias) and its plain C names, no more and no fewer; compiled by mingw's g++, exactly the
#     .def's mingw names and its C names;
#   - a C host's use of the host API (header_use.c), compiled as C by both, asks for exactly the
#     .def's C names;
#   - module/export_names.h (printed by export_names_print.exe under Wine) spells the same
#     Microsoft names;
#   - lorvane.dll exports exactly the .def's names of both kinds.
#
# usage: header_names.sh i686|x64 SOURCE_DIR NAMES_EXE LORVANE_DLL WORK_DIR
set -euo pipefail
wine_run="$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh"
arch=$1 root=$2 names_exe=$3 dll=$4 work=$5
def=$root/module/lorvane_$arch.def
case $arch in
i686) msvc_target=i686-pc-windows-msvc triple=i686-w64-mingw32 c_prefix=_ ;;
x64) msvc_target=x86_64-pc-windows-msvc triple=x86_64-w64-mingw32 c_prefix= ;;
esac
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# same WHAT EXPECTED GOT: the two sorted lists are equal, or the test fails showing the difference.
same() {
    if ! diff -u "$2" "$3" > difference.txt; then
        echo "FAILED: $1 (- $2, + $3)"
        cat difference.txt
        exit 1
    fi
    echo "ok: $1 ($(wc -l < "$3") names)"
}

# The .def's aliases, "PUBLISHED = MINGW".
sed -n 's/^[[:space:]]*\([^;[:space:]=][^[:space:]=]*\)[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1 \2/p' \
    "$def" > aliases.txt
cut -d' ' -f1 aliases.txt | sort > def_cxx_published.txt
cut -d' ' -f2 aliases.txt | sort > def_cxx_mingw.txt
[ -s def_cxx_published.txt ] || { echo "FAILED: no aliases read from $def"; exit 1; }
# The plain C names: a lone name that is no alias's mingw side.
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$def" | grep -vx EXPORTS |
    sort | comm -23 - def_cxx_mingw.txt > def_c.txt
[ -s def_c.txt ] || { echo "FAILED: no C names read from $def"; exit 1; }
# A C name as an object asks for it: with the C underscore on 32 bits.
sed "s/^/$c_prefix/" def_c.txt | sort > def_c_asked.txt
sort def_cxx_published.txt def_c.txt > def_published.txt
sort def_cxx_mingw.txt def_c.txt > def_mingw.txt
sort def_cxx_published.txt def_c_asked.txt > def_msvc_asked.txt

for compiler in g++ clang++; do
    "$compiler" -std=c++98 -pedantic -Wall -Wextra -Werror -x c++ -fsyntax-only \
        "$root/include/lorvane.h" || { echo "FAILED: $compiler -std=c++98 rejects the header"; exit 1; }
done
echo "ok: the header is plain C++98 to g++ and clang++"
for compiler in gcc clang; do
    for standard in c89 c11; do
        "$compiler" -std=$standard -pedantic -Wall -Wextra -Werror -x c -fsyntax-only \
            "$root/include/lorvane.h" || { echo "FAILED: $compiler -std=$standard rejects the header"; exit 1; }
    done
done
echo "ok: the header is plain C89 and C11 to gcc and clang"

# Every name an object asks for, less the import prefix (and, for mingw on 32 bits, the C
# underscore): a name asked for otherwise than through the import table stays as it is, and fails.
asked_names() {  # OBJECT PREFIX
    llvm-nm -u "$1" | awk '{print $NF}' | sed "s/^__imp_$2//" | sort
}

clang++ --target="$msvc_target" -std=c++17 -Wall -Wextra -Werror -I "$root/include" \
    -c "$root/tests/kit/header_use.cpp" -o use_msvc.obj
asked_names use_msvc.obj "" > msvc_asked.txt
same "Microsoft's ABI ($msvc_target): asked for = the .def's published names" \
    def_msvc_asked.txt msvc_asked.txt
for standard in c89 c11; do
    clang --target="$msvc_target" -std=$standard -Wall -Wextra -Werror -I "$root/include" \
        -c "$root/tests/kit/header_use.c" -o use_c_msvc.obj
    asked_names use_c_msvc.obj "" > c_msvc_asked.txt
    same "C ($standard) for Microsoft's ABI: asked for = the .def's C names" def_c_asked.txt c_msvc_asked.txt
done

"$triple-g++" -std=c++17 -Wall -Wextra -Werror -I "$root/include" \
    -c "$root/tests/kit/header_use.cpp" -o use_mingw.o
asked_names use_mingw.o "$c_prefix" > mingw_asked.txt
same "mingw ($triple-g++): asked for = the .def's mingw names" def_mingw.txt mingw_asked.txt
"$triple-gcc" -std=c99 -Wall -Wextra -Werror -I "$root/include" \
    -c "$root/tests/kit/header_use.c" -o use_c_mingw.o
asked_names use_c_mingw.o "$c_prefix" > c_mingw_asked.txt
same "C for mingw ($triple-gcc): asked for = the .def's C names" def_c.txt c_mingw_asked.txt

"$wine_run" "$names_exe" | tr -d '\r' | sort > export_names.txt
same "module/export_names.h = the .def's published names" def_published.txt export_names.txt

sort -u def_published.txt def_mingw.txt > def_all.txt
llvm-readobj --coff-exports "$dll" | sed -n 's/^ *Name: //p' | sort > dll_exports.txt
same "lorvane.dll exports = the .def's names" def_all.txt dll_exports.txt

echo "header names: passed"
