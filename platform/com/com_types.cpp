// Strings, variants, safe arrays and the message texts of result codes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "com/com.h"

namespace vezcom {
bool AccessDataFails();
}

bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// A string is a length word (bytes, without the terminator) followed by the
// characters and a terminating zero; the pointer handed out points at the
// characters.
BSTR SysAllocString(const OLECHAR* text) {
    // Null stays null, whereas an empty text gets a real block with length 0.
    if (!text) return nullptr;
    size_t len = std::wcslen(text);
    // Three characters need 4 length bytes plus room for four characters. The length word then
    // holds 3 * sizeof(OLECHAR), which SysStringLen divides back to 3.
    char* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (len + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t bytes = static_cast<uint32_t>(len * sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    BSTR chars = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    std::wmemcpy(chars, text, len + 1);
    return chars;
}

void SysFreeString(BSTR text) {
    // The allocation starts at the length word, so the pointer is moved back before it is freed.
    // Only strings made by SysAllocString may be passed.
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

// Reads the stored length instead of searching for the terminator, so it needs the length word in
// front of the characters.
UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

// Overwrites without releasing anything, so it suits fresh storage; a variant that owns something
// goes through VariantClear.
void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_DISPATCH:
            if (v->pdispVal) v->pdispVal->Release();
            break;
        case VT_UNKNOWN:
            if (v->punkVal) v->punkVal->Release();
            break;
        default:
            // VT_ARRAY is a flag combined with the element type, so it cannot be a case label of
            // its own. Plain numbers also arrive here and own nothing.
            if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
            break;
    }
    // Resetting to VT_EMPTY makes a second clear harmless: it finds nothing left to release.
    VariantInit(v);
    return S_OK;
}

// Takes only 16-bit and 32-bit integers and 1 to kSafeArrayMaxDims dimensions; anything else gives
// null, as does failed memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds) {
    if ((vt != VT_I4 && vt != VT_I2) || cDims < 1 || cDims > kSafeArrayMaxDims || !bounds) return nullptr;
    const size_t elementSize = vt == VT_I4 ? sizeof(int32_t) : sizeof(int16_t);
    size_t count = 1;
    // Bounds of 3 and 4 elements give 12 elements, which is 48 bytes of data for VT_I4.
    for (UINT d = 0; d < cDims; d++) count *= bounds[d].cElements;
    SAFEARRAY* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!psa) return nullptr;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->cbElements = static_cast<ULONG>(elementSize);
    for (UINT d = 0; d < cDims; d++) psa->rgsabound[d] = bounds[d];
    // An array without elements still gets room for one, because calloc may return null for size
    // zero and that would look like lack of memory. Elements start at zero.
    psa->pvData = std::calloc(count ? count : 1, elementSize);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    // Null counts as success, so VariantClear can pass on an array variant whose pointer was not
    // set.
    if (!psa) return S_OK;
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

// Dimensions are numbered from 1, so dimension 1 is the first entry of the bounds given at
// creation.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* pLbound) {
    if (!psa || !pLbound || nDim < 1 || nDim > psa->cDims) return E_INVALIDARG;
    *pLbound = psa->rgsabound[nDim - 1].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 1 with 3 elements gives 3. An empty dimension gives one less
// than its lower bound, so a loop from lower to upper runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* pUbound) {
    if (!psa || !pUbound || nDim < 1 || nDim > psa->cDims) return E_INVALIDARG;
    const SAFEARRAYBOUND& b = psa->rgsabound[nDim - 1];
    *pUbound = b.lLbound + static_cast<LONG>(b.cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // Tested before the lock count rises, so a failed access needs no matching
    // SafeArrayUnaccessData.
    if (vezcom::AccessDataFails()) return E_UNEXPECTED;
    psa->cLocks++;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    // A surplus call is refused, which keeps the count from dropping below zero.
    if (!psa || psa->cLocks == 0) return E_UNEXPECTED;
    psa->cLocks--;
    return S_OK;
}

std::string HResultMessage(HRESULT hr) {
    struct Known {
        HRESULT hr;
        const char* text;
    };
    static const Known kKnown[] = {
        {S_OK, "The operation completed successfully."},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_EXCEPTION, "Exception occurred."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread."},
    };
    for (const Known& k : kKnown)
        if (k.hr == hr) return k.text;
    char buf[64];
    uint32_t u = static_cast<uint32_t>(hr);
    // Codes of the interface facility from 0x200 on are the dispatch range.
    uint32_t facility = (u >> 16) & 0x1FFF;
    uint32_t code = u & 0xFFFF;
    // For 0x80040201 the facility is 4 and the code 0x201, which reads "IDispatch error #1". A
    // code below 0x200 that is not in the table is printed whole in hexadecimal.
    if (facility == 4 && code >= 0x200)
        std::snprintf(buf, sizeof buf, "IDispatch error #%u", code - 0x200);
    else
        std::snprintf(buf, sizeof buf, "Unknown error 0x%0lX", static_cast<unsigned long>(u));
    return buf;
}
