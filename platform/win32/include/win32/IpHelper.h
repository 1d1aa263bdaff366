#pragma once
// Network adapters (from /sys/class/net) and the NetBIOS adapter query, which has no
// counterpart here and reports no adapters.
#include <filesystem>

#include "win32/Types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MIB_IF_TYPE_ETHERNET 6u
#define MIB_IF_TYPE_OTHER 1u
#define ERROR_BUFFER_OVERFLOW 111u
#define ERROR_NO_DATA 232u

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  // The interface name and its driver's, e.g. "eth0 (e1000e)".
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

// Adapters in interface-index order, loopback left out. ERROR_BUFFER_OVERFLOW with the size
// needed when the buffer is too small; ERROR_NO_DATA when there is none.
ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size);

#define NCBNAMSZ 16
#define MAX_LANA 254
#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBENUM 0x37
#define NRC_GOODRET 0x00
#define NRC_BRIDGE 0x23

struct NCB {
  UCHAR ncb_command;
  UCHAR ncb_retcode;
  UCHAR ncb_lsn;
  UCHAR ncb_num;
  UCHAR* ncb_buffer;
  WORD ncb_length;
  UCHAR ncb_callname[NCBNAMSZ];
  UCHAR ncb_name[NCBNAMSZ];
  UCHAR ncb_rto;
  UCHAR ncb_sto;
  void (*ncb_post)(NCB*);
  UCHAR ncb_lana_num;
  UCHAR ncb_cmd_cplt;
  UCHAR ncb_reserve[10];
  HANDLE ncb_event;
};
using PNCB = NCB*;

struct LANA_ENUM {
  UCHAR length;
  UCHAR lana[MAX_LANA + 1];
};

struct ADAPTER_STATUS {
  UCHAR adapter_address[6];
  UCHAR rev_major;
  UCHAR reserved0;
  UCHAR adapter_type;
  UCHAR rev_minor;
  WORD duration;
  WORD frmr_recv;
  WORD frmr_xmit;
  WORD iframe_recv_err;
  WORD xmit_aborts;
  DWORD xmit_success;
  DWORD recv_success;
  WORD iframe_xmit_err;
  WORD recv_buff_unavail;
  WORD t1_timeouts;
  WORD ti_timeouts;
  DWORD reserved1;
  WORD free_ncbs;
  WORD max_cfg_ncbs;
  WORD max_ncbs;
  WORD xmit_buf_unavail;
  WORD max_dgram_size;
  WORD pending_sess;
  WORD max_cfg_sess;
  WORD max_sess;
  WORD max_sess_pkt_size;
  WORD name_count;
};

// NCBENUM lists no LANA; every other command fails with NRC_BRIDGE.
UCHAR Netbios(PNCB ncb);

namespace win32 {

// Reads adapters from another folder laid out like /sys/class/net (tests); empty restores it.
void SetNetClassRootForTest(const std::filesystem::path& root);

}  // namespace win32
