#pragma once
// Transfers from auxiliary memory into main memory through the console's
// auxiliary-memory queue, with nine request records cycling through a free,
// a pending and a done list. A request without a callback waits for its
// transfer.
#include <cstdint>

#include "quorl_runtime/src/types.hpp"

using lbArqCallback = void (*)(std::uint32_t value);

struct lbArqRecord {
  lbArqRecord* next;
  std::uint32_t state;  // 0 free, 1 pending, 2 done
  ARQRequest request;
  lbArqCallback callback;
  std::uint32_t value;
};

inline constexpr int lbArq_RecordCount = 9;

struct lbArqLists {
  lbArqRecord* free;
  lbArqRecord* pending;
  lbArqRecord* done;
};

extern lbArqRecord lbArq_Records[lbArq_RecordCount];
extern lbArqLists lbArq_Lists;

void lbArq_Init();
// Stops with "lbarq.c:103 rp" when all nine records are in use.
void lbArq_Request(std::uint32_t source, std::uint32_t dest, std::uint32_t length, lbArqCallback callback,
                   std::uint32_t value);
void lbArq_Complete(ARQRequest* request);
