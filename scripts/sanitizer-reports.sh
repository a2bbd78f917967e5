#!/usr/bin/env bash
# sanitizer-reports.sh ROOT FOLDER: reads the sanitizer reports written under
# FOLDER (log_path) and fails when one of them is the project's: when code
# built from the project (a program of the build, a source file under ROOT)
# made one of the accesses, or started the thread a leak report names.
#
# What decides for a stack is its first frame outside the sanitizer and the
# C and C++ runtime (a string copy our code asks of libstdc++ is still ours):
# a race between two frames of Qt's thread pool stays Qt's even when our code
# is further down the stack. Stacks that only say where a thread was started,
# a block allocated or a mutex made do not count.
# Reports that are not ours are listed by their summary line.
set -euo pipefail
root="$1"
folder="$2"
shopt -s nullglob
files=("$folder"/report*)
((${#files[@]})) || exit 0

# Frames: "    #N function file:line:column (module+0xoffset)" (ThreadSanitizer)
# or "    #N 0xaddress in function file:line" (AddressSanitizer).
awk -v root="$root/" '
  function flush() {
    if (!inReport) return
    if (ours) {
      ++oursCount
      printf "%s", text
      print "==== the project'"'"'s (" where ")"
    } else {
      ++othersCount
      others = others "  " summary " (" where ")\n"
    }
    inReport = 0
  }
  # "runtime", "ours" or "library"
  function frameKind(line, module) {
    module = ""
    if (match(line, /\([^()]*\+0x[0-9a-f]+\)$/))
      module = substr(line, RSTART + 1, RLENGTH - 2)
    sub(/.*\//, "", module)
    if (line ~ /libsanitizer\// ||
        module ~ /^lib(tsan|asan|ubsan|c|m|stdc\+\+|gcc_s)\.so/)
      return "runtime"
    if (index(line, " " root) > 0) return "ours"
    if (module != "" && module !~ /\.so(\.[0-9]+)*\+0x/) return "ours"
    return "library"
  }
  FNR == 1 { flush() }
  /(WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer):|runtime error:/ {
    flush()
    inReport = 1; ours = 0; text = ""; summary = $0; where = FILENAME
    leak = /thread leak/
    counted = 1; decided = 0
    # UndefinedBehaviorSanitizer names the faulty line first.
    if (index($0, root) == 1) ours = 1
  }
  inReport {
    text = text $0 "\n"
    if ($0 ~ /^  [^ ]/) {
      counted = leak || $0 !~ /created (by|at)|allocated by|Location is|As if synchronized/
      decided = 0
    }
    if (counted && !decided && $0 ~ /^ +#[0-9]+ /) {
      kind = frameKind($0)
      if (kind != "runtime") {
        decided = 1
        if (kind == "ours") ours = 1
      }
    }
    if ($0 ~ /^SUMMARY: /) { summary = $0; flush() }
  }
  END {
    flush()
    if (othersCount)
      printf "%d sanitizer report(s) not of the project:\n%s",
             othersCount, others
    if (oursCount) {
      printf "%d sanitizer report(s) of the project (above)\n", oursCount
      exit 1
    }
  }
' "${files[@]}"
