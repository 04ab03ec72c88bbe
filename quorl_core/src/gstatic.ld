/* Game statics: each in its own page-aligned output section, padded to a
   whole page at the end, so snapshots and the static write watch never touch
   a page that also holds other data. Added to the default layout. */
SECTIONS {
  quorl_gdata : ALIGN(4096) { KEEP(*(quorl_gdata)) . = ALIGN(4096); }
} INSERT AFTER .data;
SECTIONS {
  quorl_gbss (NOLOAD) : ALIGN(4096) { KEEP(*(quorl_gbss)) . = ALIGN(4096); }
} INSERT AFTER .bss;
