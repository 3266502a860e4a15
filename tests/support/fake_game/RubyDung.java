package com.mojang.rubydung;

// The main class of the oldest versions: records its start like the others.
public class RubyDung {
  public static void main(String[] args) throws Exception {
    net.minecraft.client.main.Main.record(RubyDung.class.getName(), args);
  }
}
