// The DDE management functions a client program calls, named and shaped as the programs know
// them: an instance with a callback, string handles, conversations with a service and topic,
// execute transactions in text format, disconnect and clean-up. Each service listens on its own
// Unix-domain socket (dde_socket_folder.h); connecting fails when no server listens there.
//
// The callback hears of two things, always from the Qt event loop and never from inside another
// DDE call: XTYP_ERROR when a server breaks the protocol, and XTYP_DISCONNECT when a server ends a
// conversation (after which the conversation handle is no longer valid). A breach ends the
// conversation, so XTYP_ERROR is always followed by XTYP_DISCONNECT. Ending a conversation
// oneself with DdeDisconnect or DdeUninitialize does not call the callback. A QCoreApplication
// must exist before DdeInitialize. Single-threaded, like the programs that use it.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using UINT = unsigned int;
using HSZ = std::uint32_t;       // string handle; 0 is none
using HCONV = std::uint32_t;     // conversation handle; 0 is none
using HDDEDATA = std::uint32_t;  // data handle; 0 is none (or failure)

struct CONVCONTEXT;  // conversation options: only the defaults, a null pointer, are offered

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                                 HDDEDATA data, DWORD data1, DWORD data2);

// DdeInitialize flags: only client instances are offered.
inline constexpr DWORD APPCMD_CLIENTONLY = 1;

// Code page of string handles.
inline constexpr int CP_WINANSI = 1004;

// Clipboard format of text data.
inline constexpr UINT CF_TEXT = 1;

// Transaction types.
inline constexpr UINT XTYP_EXECUTE = 1;
inline constexpr UINT XTYP_ERROR = 2;
inline constexpr UINT XTYP_DISCONNECT = 3;

// DdeInitialize results, and the error code an XTYP_ERROR carries in data1.
inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_DLL_USAGE = 1;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 2;
inline constexpr UINT DMLERR_SYS_ERROR = 3;

// Result words of an execute transaction.
inline constexpr DWORD DDE_FACK = 1;
inline constexpr DWORD DDE_FNOTPROCESSED = 0;

// The callable instance of a callback. This platform needs no thunk, so the instance is the
// function itself; FreeProcInstance has nothing to release. Kept so callers manage it as before.
PFNCALLBACK MakeProcInstance(PFNCALLBACK callback);
void FreeProcInstance(PFNCALLBACK instance);

// With *instance zero, makes a new instance and stores its identifier there; with the identifier
// of a live instance, re-initialises it with the new callback. Returns DMLERR_NO_ERROR, or
// DMLERR_INVALIDPARAMETER (no callback, unknown identifier, reserved bits set), DMLERR_DLL_USAGE
// (flags other than APPCMD_CLIENTONLY) or DMLERR_SYS_ERROR (no QCoreApplication).
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);

// A handle for text in the given instance; 0 for an unknown instance, a null text or a code page
// other than CP_WINANSI.
HSZ DdeCreateStringHandle(DWORD instance, const char* text, int code_page);
bool DdeFreeStringHandle(DWORD instance, HSZ handle);

// Opens a conversation with the server of service on topic; 0 when no server listens there, the
// server refuses the topic, or connecting and the server's answer take more than a second
// together (as with a stopped server). Never waits longer.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const CONVCONTEXT* context);

// Sends length bytes of data as one transaction and waits up to timeout_ms for the server's
// answer. Only XTYP_EXECUTE is offered; item must be 0. Returns non-zero when the server carried
// the command out, 0 when it refused it, did not answer in time or the conversation is gone.
// *result, when given, receives DDE_FACK or DDE_FNOTPROCESSED.
HDDEDATA DdeClientTransaction(const void* data, DWORD length, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout_ms, DWORD* result);

// Ends a conversation; false when the handle names none.
bool DdeDisconnect(HCONV conversation);

// Ends every conversation of the instance, frees its string handles and the instance itself.
bool DdeUninitialize(DWORD instance);
