#!/usr/bin/env bash
# The program's dynamic symbol table holds the Starfish client's 46 functions
# under their qualified names, and nothing else of the program's own code:
# every other defined entry is one that a shared library the program loads
# defines as well (copies of library data, inline functions of library
# headers).
source "$(dirname "$0")/../support/script_lib.sh"

prog=$build/vez2
[ -x "$prog" ] || fail "no program at $prog"

# defined dynamic symbols, demangled, without their addresses and types
nm -D --defined-only -C "$prog" | cut -d' ' -f3- | sed 's/@.*//' | sort -u >"$home/demangled.txt"

cat >"$home/expected.txt" <<'NAMES'
FcCamSpace::FcCamFuncs::fcUsb_FindCameras()
FcCamSpace::FcCamFuncs::fcUsb_GetCameraProductID(int)
FcCamSpace::FcCamFuncs::fcUsb_GetCameraSerialNum(int)
FcCamSpace::FcCamFuncs::fcUsb_GetCameraVendorID(int)
FcCamSpace::FcCamFuncs::fcUsb_GetFindCamsPercentComplete()
FcCamSpace::FcCamFuncs::fcUsb_GetFindCamsState()
FcCamSpace::FcCamFuncs::fcUsb_GetNumCameras()
FcCamSpace::FcCamFuncs::fcUsb_close()
FcCamSpace::FcCamFuncs::fcUsb_cmd_abortExposure(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_abortGuiderExposure(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_clearRelay(int, int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getBlackPedestal(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getGuiderState(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getRawFrame(int, unsigned short, unsigned short, unsigned short*)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getRegister(int, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getState(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getTECInPowerOK(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getTECPowerLevel(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getTemperature(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_getinfo(int, FcCamSpace::fc_camInfo*)
FcCamSpace::FcCamFuncs::fcUsb_cmd_nop(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_pulseRelay(int, int, int, int, bool)
FcCamSpace::FcCamFuncs::fcUsb_cmd_rdScanLine(int, unsigned short, unsigned short, unsigned short, unsigned short*)
FcCamSpace::FcCamFuncs::fcUsb_cmd_rdScanLineQueue(int, unsigned short, unsigned short, unsigned short, unsigned short*)
FcCamSpace::FcCamFuncs::fcUsb_cmd_readRawFrame(int, unsigned short, unsigned short, unsigned short*)
FcCamSpace::FcCamFuncs::fcUsb_cmd_rst(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setBin(int, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setCameraGain(int, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setCameraOffset(int, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setCameraProperty(int, int, int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setFrameGrabberTestPattern(int, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setGuiderIntegrationTime(int, unsigned int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setImageFilter(int, int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setIntegrationTime(int, unsigned int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setReadMode(int, int, int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setRegister(int, unsigned short, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setRelay(int, int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setRoi(int, unsigned short, unsigned short, unsigned short, unsigned short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_setTemperature(int, short)
FcCamSpace::FcCamFuncs::fcUsb_cmd_startExposure(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_startGuiderExposure(int)
FcCamSpace::FcCamFuncs::fcUsb_cmd_turnOffCooler(int)
FcCamSpace::FcCamFuncs::fcUsb_haveCamera()
FcCamSpace::FcCamFuncs::fcUsb_init()
FcCamSpace::FcCamFuncs::fcUsb_setLogging(bool)
FcCamSpace::FcCamFuncs::fcUsb_setStarfishDefaultRegs(int)
NAMES
[ "$(wc -l <"$home/expected.txt")" -eq 46 ] || fail "the expected list is not 46 names"
missing=$(comm -23 <(sort "$home/expected.txt") "$home/demangled.txt")
[ -z "$missing" ] || fail "not exported: $missing"
# the client's functions are code (T), not weak copies
for n in init close FindCameras cmd_getRawFrame; do
  nm -D --defined-only -C "$prog" | grep -q " T FcCamSpace::FcCamFuncs::fcUsb_$n(" || fail "fcUsb_$n is not exported code"
done
grep -q "fcImage_\|FcCamSpace::.*Client\|WriteLogLine" "$home/demangled.txt" && fail "client internals are exported"

# every other entry is defined by a library the program loads
: >"$home/library.txt"
for lib in $(ldd "$prog" | awk '/=> \//{print $3}'); do
  nm -D --defined-only "$lib" 2>/dev/null | awk '{print $NF}' | sed 's/@.*//' >>"$home/library.txt"
done
sort -u -o "$home/library.txt" "$home/library.txt"
nm -D --defined-only "$prog" | awk '{print $NF}' | sed 's/@.*//' | sort -u >"$home/mangled.txt"
own=$(comm -23 "$home/mangled.txt" "$home/library.txt" | grep -v '^_ZN10FcCamSpace10FcCamFuncs')
[ -z "$own" ] || fail "exported beyond the client: $(echo "$own" | c++filt | head -20)"
echo "46 client functions exported, nothing else of the program"
