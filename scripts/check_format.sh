#!/usr/bin/env bash
# Checks that every C and C++ source under game kit tools tests bench is as
# clang-format (.clang-format at the root) writes it; names every place that
# differs and fails. Changes nothing: `clang-format -i FILE` formats a file.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- 'game/*' 'kit/*' 'tools/*' 'tests/*' 'bench/*' |
  grep -zE '\.(cpp|h|c)$' |
  xargs -0 clang-format --dry-run --Werror
