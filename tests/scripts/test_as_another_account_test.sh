#!/usr/bin/env bash
# The run of the tests as another account, started by an account that is not root, succeeds and says why
# there is nothing more to run, so that `.ci/run` goes on to the sanitizers and Windows. As root the script
# is started as `nobody`, from a copy that every account may read.
# Usage: tests/scripts/test_as_another_account_test.sh SOURCE_FOLDER
set -uo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
mkdir "$scratch/scripts"
cp "$1/scripts/test-as-another-account" "$scratch/scripts/"

as_account=()
if ((EUID == 0)); then
    as_account=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

said=$("${as_account[@]}" "$scratch/scripts/test-as-another-account" 2>&1)
status=$?
echo "$said"
if ((status != 0)); then
    echo "FAILED: it ended with status $status for an account that is not root" >&2
    exit 1
fi
if [[ $said != *"already the run as another account"* ]]; then
    echo "FAILED: it did not say why it runs nothing more" >&2
    exit 1
fi
